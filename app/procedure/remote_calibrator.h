#pragma once
// A calibrator on the VISA bus, driven in its dialect through viWrite and
// viRead on its own session, as on a real bench. After every setting its error
// queue is read: an error in it fails the step with the calibrator's text.

#include <memory>
#include <string>
#include <vector>

#include "app/procedure/calibrator.h"
#include "app/procedure/calibrator_dialects.h"
#include "visa.h"

namespace tk6v::procedure {

class RemoteCalibrator final : public Calibrator {
public:
    // Opens the resource, checks that it answers as the dialect's calibrator,
    // resets it and clears its error queue; null and the reason when it fails.
    static std::unique_ptr<RemoteCalibrator> open(const std::string& resource, const CalibratorDialect& dialect,
                                                  std::string* reason);
    ~RemoteCalibrator() override;

    std::string name() const override;
    CalibratorStep setVoltage(double volts) override;
    CalibratorStep setOutput(bool on) override;
    double limitVolts() const override { return dialect_.limitVolts; }
    const CalibratorDialect& dialect() const { return dialect_; }
    const std::string& resource() const { return resource_; }

    // Sends a message and reads its reply; the failed step when either fails.
    CalibratorStep query(const std::string& message, std::string& reply);

private:
    RemoteCalibrator(ViSession rm, ViSession vi, std::string resource, const CalibratorDialect& dialect);
    CalibratorStep send(const std::string& message);
    CalibratorStep setting(const std::string& message);

    ViSession rm_;
    ViSession vi_;
    std::string resource_;
    CalibratorDialect dialect_;
};

// A calibrator found on the bus: its resource and dialect.
struct FoundCalibrator {
    std::string resource;
    CalibratorDialect dialect;
};

// The instruments on the bus whose "*IDN?" reply names a calibrator of the
// table, in the order of the resource search. A resource named by the setting
// TK6V_CALIBRATOR is asked first and alone.
std::vector<FoundCalibrator> findCalibrators();

inline constexpr const char* kCalibratorSetting = "TK6V_CALIBRATOR";

} // namespace tk6v::procedure
