// The restricted object-stream reader on any bytes: a value tree of plain values and the model's records,
// or PickleError; every node it hands out refers only to nodes that exist.
#include "file/module_codec_pickle.h"
#include "file/pickle_reader.h"
#include "fuzz_support.h"

using namespace mirelo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet_log();
    try {
        const PickleTree tree = read_pickle(fuzz::input(data, size), module_data_pickle_classes());
        if (tree.root() < 0 || std::size_t(tree.root()) >= tree.size()) {
            __builtin_trap();
        }
        for (std::size_t id = 0; id < tree.size(); ++id) {
            const auto kind = tree.kind(PickleTree::Id(id));
            for (const PickleTree::Id item : tree.items(PickleTree::Id(id))) {
                if (item < 0 || std::size_t(item) >= tree.size()) {
                    __builtin_trap();
                }
            }
            if (kind == PickleTree::Kind::Text) {
                (void)tree.text(PickleTree::Id(id)).size();
            } else if (kind == PickleTree::Kind::Bytes) {
                (void)tree.bytes(PickleTree::Id(id)).size();
            } else if ((kind == PickleTree::Kind::Dict || kind == PickleTree::Kind::Object) &&
                       tree.items(PickleTree::Id(id)).size() % 2 != 0) {
                __builtin_trap();
            }
        }
    } catch (const PickleError&) {
    }
    return 0;
}
