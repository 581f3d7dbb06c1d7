/*
 * Picks a calibrator's command set by the start of its identification reply; the first matching
 * row wins, so row order matters when prefixes overlap.
 */
#include "app/procedure/calibrator_dialects.h"

namespace tk6v::procedure {

std::optional<CalibratorDialect> dialectFor(std::string_view identification,
                                            std::span<const CalibratorDialect> dialects) {
    for (const CalibratorDialect& d : dialects)
        if (identification.starts_with(d.identification))
            return d;
    return std::nullopt;
}

} // namespace tk6v::procedure
