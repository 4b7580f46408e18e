// The system timer resolution that the short waits of a device session rely on (the serial link's 4 ms
// read time-out, the engine's 8 ms polling). Windows ticks every 15.6 ms unless a program asks for finer;
// the other systems already wake within a millisecond and need nothing. The front ends ask once at start
// and give it back at the end.
#pragma once

namespace mirelo {

// Asks the system for a timer resolution of 1 ms (timeBeginPeriod(1) on Windows). True when the request
// was made and granted; elsewhere nothing is asked and the answer is false.
bool request_fine_timer_resolution();
// Gives back what request_fine_timer_resolution() asked for (timeEndPeriod(1) on Windows); call it only
// after a request that answered true.
void release_fine_timer_resolution();

// Holds the fine resolution for its own lifetime: a front end keeps one for as long as it runs.
class FineTimerResolution {
public:
    FineTimerResolution() : granted_(request_fine_timer_resolution()) {}
    ~FineTimerResolution() {
        if (granted_) {
            release_fine_timer_resolution();
        }
    }
    FineTimerResolution(const FineTimerResolution&) = delete;
    FineTimerResolution& operator=(const FineTimerResolution&) = delete;

    bool granted() const { return granted_; }

private:
    bool granted_;
};

} // namespace mirelo
