#pragma once
// The program as the app benchmarks time it: started on the default bench and
// on the clock given, the first carrier picked (so the lowest slot holding the
// module, calibrated, is open), the measurement page showing and its protocol
// in a file of the benchmark's own.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"

#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>

#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "platform/clock/clock.h"
#include "platform/ui/operator.h"
#include "resources/t_tk6v.h"

namespace tk6v::bench {

template <class ClockType>
class RunningProgram {
public:
    explicit RunningProgram(const std::string& logName)
        : scopedClock_(clock_),
          bench_(std::make_unique<sim::Bench>(sim::defaultWorld(), std::filesystem::path{})),
          logFile_(std::filesystem::temp_directory_path() / logName) {
        namespace op = ui::op;
        resetAppState();
        QTimer::singleShot(0, [] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
        ok_ = startUp(0, nullptr) == 0 && mezSession != VI_NULL;
        ok_ = ok_ && op::selectTab(panels.mp, panels.tab, 1) &&
              op::type(panels.pp, PP_FILE_NAME, QString::fromStdString(logFile_.string()));
    }
    ~RunningProgram() {
        shutDown();
        ui::op::discardAll();
        resetAppState();
        std::filesystem::remove(logFile_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool ok() const { return ok_; }
    ClockType& clock() { return clock_; }

private:
    ClockType clock_;
    clock::ScopedClock scopedClock_;
    sim::ScopedBench bench_;
    std::filesystem::path logFile_;
    bool ok_ = false;
};

} // namespace tk6v::bench
