// Opening a driver session, binding it to a mezzanine slot, reset and close.

#include <new>

#include "driver/registers.h"
#include "math/coefficient_image.h"
#include "driver/session.h"
#include "visa.h"
#include "vortuna.h"

using namespace tk6v::driver;

namespace {

bool isFlag(ViInt16 v) {
    return v == 0 || v == 1;
}

// The record stored in the VISA session, valid or not bound yet.
DriverSession* recordOfVisaSession(ViSession vi) {
    ViAttrState address = 0;
    if (viGetAttribute(vi, VI_ATTR_USER_DATA, &address) < 0 || address == 0)
        return nullptr;
    auto* s = reinterpret_cast<DriverSession*>(address);
    return s->valid == 1 ? s : nullptr;
}

// Frees the record and closes the resource manager the session was opened through.
void releaseRecord(DriverSession* s) {
    const ViSession rm = s->resourceManager;
    s->valid = 0;
    delete s;
    if (rm != VI_NULL)
        viClose(rm);
}

// Forgets the configuration and masks every interrupt source with events off:
// the state both a reset and a binding without reset leave the module in.
ViStatus clearAndSilence(ViSession vi, DriverSession& s) {
    clearState(s);
    if (boundSession(vi) == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (const ViStatus st = writeReg(vi, reg::RGINT, 0); st < 0)
        return st;
    if (const ViStatus st = vortuna_m_config_event(vi, 0); st < 0)
        return st;
    s.eventMask = 0;
    return VI_SUCCESS;
}

// The part of binding after the mezzanine is bound: each failure ends it and is
// kept in initStatus, the session stays usable.
ViStatus bindModule(ViSession vi, DriverSession& s, ViInt16 reset) {
    if (const ViStatus st = vortuna_m_sample_width(vi, 0, kSampleWords); st < 0)
        return st;
    if (reset == 1) {
        if (const ViStatus st = vortk6v_reset(vi); st < 0)
            return st;
    } else {
        if (const ViStatus st = readStatusAndClear(vi, s); st < 0)
            return st;
        if (const ViStatus st = clearAndSilence(vi, s); st < 0)
            return st;
    }
    if (const ViStatus st = resetCoeff(vi); st < 0)
        return st;
    if (const ViStatus st = vortuna_m_handler(vi, eventFunction); st < 0)
        return st;
    constexpr auto kImageBytes = static_cast<ViInt16>(tk6v::coeff::kImageBytes);
    if (const ViStatus st = mspd_read(vi, reinterpret_cast<ViByte*>(&s.coeffs), kImageBytes); st < 0)
        return st;
    if (s.coeffs.gains.valid != tk6v::coeff::kValidMarker || testFCoeff(&s.coeffs) != 0) {
        s.initStatus = VORTK6V_ERROR_EEPROM_DATA;
        if (const ViStatus st = resetCoeff(vi); st < 0)
            return st;
    }
    if (const ViStatus st = writeReg(vi, reg::RGCOM1, com1::kBound); st < 0)
        return st;
    return vortk6v_displacement(vi);
}

} // namespace

extern "C" {

ViStatus vortk6v_init(ViConstRsrc resource, ViInt16 idQuery, ViInt16 reset, ViSession* vi) {
    if (!isFlag(idQuery))
        return VI_ERROR_PARAMETER2;
    if (!isFlag(reset))
        return VI_ERROR_PARAMETER3;
    if (vi == nullptr)
        return VI_ERROR_PARAMETER4;

    ViSession rm = VI_NULL;
    if (const ViStatus st = viOpenDefaultRM(&rm); st < 0)
        return st;
    ViSession session = VI_NULL;
    if (const ViStatus st = viOpen(rm, resource, VI_NO_LOCK, 0, &session); st < 0) {
        viClose(rm);
        return st;
    }
    auto* s = new (std::nothrow) DriverSession{};
    if (s == nullptr) {
        viClose(session);
        viClose(rm);
        return VI_ERROR_ALLOC;
    }
    if (const ViStatus st = viSetAttribute(session, VI_ATTR_USER_DATA, reinterpret_cast<ViAttrState>(s)); st < 0) {
        delete s;
        viClose(session);
        viClose(rm);
        return st;
    }
    s->valid = 1;
    s->visaSession = session;
    s->resourceManager = rm;
    *vi = session;
    return VI_SUCCESS;
}

ViStatus vortk6v_connect(ViSession vi, ViSession carrier, ViInt16 slot, ViInt16 idQuery, ViInt16 reset) {
    DriverSession* s = recordOfVisaSession(vi);
    if (s == nullptr)
        return VI_ERROR_INV_SETUP;
    if (carrier == VI_NULL)
        return VI_ERROR_PARAMETER2;
    if (slot < 1 || slot > 4)
        return VI_ERROR_PARAMETER3;
    if (!isFlag(idQuery))
        return VI_ERROR_PARAMETER4;
    if (!isFlag(reset))
        return VI_ERROR_PARAMETER5;

    s->initStatus = 0;
    ViSession mezz = VI_NULL;
    if (const ViStatus st = vortuna_m_init(carrier, slot, &mezz); st < 0)
        return st;
    s->valid = 1;
    s->mezzSession = mezz;
    // The mezzanine is closed again on these failures; the record forgets it
    // so that the handle can still be closed.
    const auto unbind = [&](ViStatus st) {
        vortuna_m_close(mezz);
        s->mezzSession = VI_NULL;
        return st;
    };
    if (const ViStatus st = vortuna_m_set_attribute(mezz, VORTUNA_ATTR_DRIVER_RECORD, reinterpret_cast<ViAttrState>(s));
        st < 0)
        return unbind(st);
    if (const ViStatus st = vortuna_m_set_attribute(mezz, VORTUNA_ATTR_DRIVER_HANDLE, vi); st < 0)
        return unbind(st);

    if (idQuery == 1) {
        std::uint16_t model = 0;
        if (const ViStatus st = readReg(vi, reg::RGMid, model); st < 0)
            s->initStatus = st;
        else if ((model & model::kCodeMask) != model::kCode)
            return unbind(VI_ERROR_FAIL_ID_QUERY);
    }

    if (const ViStatus st = bindModule(vi, *s, reset); st < 0) {
        s->initStatus = st;
        return VORTK6V_WARN_INIT;
    }
    return s->initStatus != 0 ? VORTK6V_WARN_INIT : VI_SUCCESS;
}

ViStatus vortk6v_reset(ViSession vi) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        // Clock and latched status as far as they go: the reset proper follows either way.
        vortk6v_sample_period(vi, 25e-6, 1);
        readStatusAndClear(vi, s);
        std::uint16_t com1 = 0;
        if (const ViStatus st = readReg(vi, reg::RGCOM1, com1); st < 0)
            return st;
        if (const ViStatus st = writeReg(vi, reg::RGCOM1, static_cast<std::uint16_t>(com1 | com1::kResetBit)); st < 0)
            return st;
        if (const ViStatus st = vortuna_m_reset(vi, 0); st < 0)
            return st;
        if (const ViStatus st = clearAndSilence(vi, s); st < 0)
            return st;
        const ViStatus st = vortk6v_input_trigger(vi, 0);
        return st < 0 ? st : VI_SUCCESS;
    });
}

ViStatus vortk6v_close(ViSession vi) {
    DriverSession* s = boundSession(vi);
    if (s == nullptr) {
        // A handle whose binding never got as far as the mezzanine still owns
        // its VISA session and record.
        DriverSession* unbound = recordOfVisaSession(vi);
        if (unbound == nullptr || unbound->mezzSession != VI_NULL)
            return VI_ERROR_INV_OBJECT;
        const ViStatus st = viClose(vi);
        releaseRecord(unbound);
        return st;
    }
    // Inputs and acquisition stopped as far as they will: a failure must not keep the handle open.
    vortk6v_input_trigger(vi, 0);
    vortuna_m_stop(vi, 0);
    // The open mezzanine holds the record's address and may call the event
    // function with it: the record goes only once the mezzanine is closed, and
    // a close that failed leaves the handle whole, to be closed again.
    const ViStatus st = vortuna_m_close(vi);
    if (st < 0)
        return st;
    if (s->visaSession != VI_NULL)
        viClose(s->visaSession);
    releaseRecord(s);
    return st;
}

ViStatus vortk6v_revision_query(ViSession, ViChar driverRev[VORTK6V_TEXT_SIZE], ViChar instrRev[VORTK6V_TEXT_SIZE]) {
    copyText(driverRev, VORTK6V_TEXT_SIZE, kDriverRevision);
    copyText(instrRev, VORTK6V_TEXT_SIZE, kInstrumentRevision);
    return VI_WARN_NSUP_REV_QUERY;
}

} // extern "C"
