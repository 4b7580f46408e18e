# Precompiled headers: the Qt and standard headers that most of our sources include, parsed once per kind
# of target instead of once per source file (parsing them is a large part of a typical compile here).
# mirelo_target_defaults() gives every target the precompiled header of its kind:
#   core  - Qt Core and Network and the standard library: the core layers, the front end, the simulator
#   gui   - core and the widgets
#   test  - Qt Test with core, or with the widgets when the target has them (QtTest's header picks its
#           main() and its event helpers by QT_WIDGETS_LIB and QT_GUI_LIB, so the two must not mix)
# Each kind's header is compiled once, in a small target of its own, and every target of the kind reuses
# it; that needs the same compile flags and the same definitions of what the header looks at, which the
# holder targets get by linking what the users link. -Werror=invalid-pch turns a header that the compiler
# would silently parse again, because some flag differs, into a build error that names the difference.
# MIRELO_PCH=OFF builds without them (scripts/check-windows.sh compiles every file without them).

# Off by default with MSVC, where reusing one target's header in another (and its debug database) is
# untried here.
if(MSVC)
    set(mirelo_pch_default OFF)
else()
    set(mirelo_pch_default ON)
endif()
option(MIRELO_PCH "precompile the common Qt and standard headers" ${mirelo_pch_default})

set(MIRELO_PCH_CORE_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdio> <cstdlib> <cstring> <deque> <exception>
    <functional> <limits> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <unordered_map>
    <utility> <variant> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap> <QMutex> <QMutexLocker>
    <QObject> <QPointer> <QRegularExpression> <QSaveFile> <QSet> <QSettings> <QString> <QStringList>
    <QTextStream> <QThread> <QTimer> <QVariant> <QVector> <QtGlobal>
    <QHostAddress> <QTcpServer> <QTcpSocket> <QUdpSocket>)
set(MIRELO_PCH_GUI_HEADERS
    <QAbstractButton> <QAction> <QApplication> <QButtonGroup> <QCheckBox> <QColor> <QComboBox> <QDialog>
    <QDialogButtonBox> <QFontMetrics> <QGridLayout> <QGroupBox> <QHBoxLayout> <QHeaderView> <QIcon>
    <QKeySequence> <QLabel> <QLineEdit> <QMainWindow> <QMenu> <QMenuBar> <QMessageBox> <QPainter>
    <QPushButton> <QRadioButton> <QScrollArea> <QScrollBar> <QStatusBar> <QStyle> <QTabBar> <QTabWidget>
    <QToolBar> <QVBoxLayout> <QWidget>)
set(MIRELO_PCH_TEST_HEADERS <QtTest> <QSignalSpy>)

# True in <out> when <target> links <wanted>, directly or through the targets it links.
function(mirelo_links_target target wanted out)
    set(seen "")
    set(todo ${target})
    set(found FALSE)
    while(todo AND NOT found)
        list(POP_FRONT todo current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        set(links "")
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND links ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND links ${interface})
        endif()
        foreach(link IN LISTS links)
            # Link-only entries ($<LINK_ONLY:x>) of static libraries still bring x's flags.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link STREQUAL wanted)
                set(found TRUE)
            endif()
            list(APPEND todo ${link})
        endforeach()
    endwhile()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The Qt modules whose headers the header of <kind> (core, gui, test_core, test_gui) holds.
function(mirelo_pch_modules kind out)
    set(modules Qt5::Core Qt5::Network Qt5::SerialPort)
    if(kind MATCHES "gui")
        list(APPEND modules Qt5::Gui Qt5::Widgets)
    endif()
    if(kind MATCHES "test")
        list(APPEND modules Qt5::Test)
    endif()
    set(${out} ${modules} PARENT_SCOPE)
endfunction()

# mirelo_pch_holders(<kind>...): the targets that compile the headers of the kinds. Made in the top
# folder before the others, as CMake must write a header out before a target that reuses it (with clang it
# stops otherwise).
function(mirelo_pch_holders)
    if(NOT MIRELO_PCH)
        return()
    endif()
    foreach(kind IN LISTS ARGN)
        set(holder mirelo_pch_${kind})
        set(source ${PROJECT_BINARY_DIR}/pch/${holder}.cpp)
        if(NOT EXISTS ${source})
            file(WRITE ${source} "// Holds the precompiled header that the targets of its kind reuse.\n")
        endif()
        add_library(${holder} OBJECT ${source})
        set_target_properties(${holder} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)
        mirelo_pch_modules(${kind} modules)
        target_link_libraries(${holder} PRIVATE mirelo_defaults ${modules})
        set(headers ${MIRELO_PCH_CORE_HEADERS})
        if(kind MATCHES "gui")
            list(APPEND headers ${MIRELO_PCH_GUI_HEADERS})
        endif()
        if(kind MATCHES "test")
            list(APPEND headers ${MIRELO_PCH_TEST_HEADERS})
        endif()
        target_precompile_headers(${holder} PRIVATE ${headers})
        # CMake writes the header while it generates the holder, but wants to find it on disk when it
        # generates a target that reuses it, which can come first: a stand-in lets the first configure
        # through, and CMake puts the real content in.
        set(header ${PROJECT_BINARY_DIR}/CMakeFiles/${holder}.dir/cmake_pch.hxx)
        if(NOT EXISTS ${header})
            file(WRITE ${header} "")
        endif()
    endforeach()
endfunction()

# Gives <target> the precompiled header of its kind, found from what it links so far.
function(mirelo_target_pch target)
    if(NOT MIRELO_PCH)
        return()
    endif()
    mirelo_links_target(${target} Qt5::Widgets widgets)
    mirelo_links_target(${target} Qt5::Test test)
    set(kind core)
    if(widgets)
        set(kind gui)
    endif()
    if(test)
        set(kind test_${kind})
    endif()
    set(holder mirelo_pch_${kind})
    target_precompile_headers(${target} REUSE_FROM ${holder})
    # Most of the files that collect a target's moc output are empty, and loading the header costs an
    # empty file a second; the few with content cost what they did before.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    # The compiler takes the header only where the macros it saw are defined alike. QT_<MODULE>_LIB mark
    # the Qt modules in use, and a target of the kind may link only some of them: it gets all the marks.
    # (QtTest's header alone reads them, to choose its main() and event helpers.)
    mirelo_pch_modules(${kind} modules)
    foreach(module IN LISTS modules)
        get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
        list(FILTER definitions INCLUDE REGEX "^QT_[A-Z]+_LIB$")
        target_compile_definitions(${target} PRIVATE ${definitions})
    endforeach()
endfunction()

if(MIRELO_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(mirelo_defaults INTERFACE -Werror=invalid-pch)
endif()
