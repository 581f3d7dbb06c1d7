#pragma once
// viGetAttribute and viSetAttribute for a client: the attributes of the
// simulated VISA, and besides them the resource's class (VI_ATTR_RSRC_CLASS,
// ViChar[256], sessions) and the standard's revision followed
// (VI_ATTR_RSRC_SPEC_VERSION, ViVersion, sessions and managers), read-only.

#include "sim/visa_library/visa_library.h"

namespace tk6v::visa::library {

ViStatus getAttribute(ViObject object, ViAttr attr, void* value);
ViStatus setAttribute(ViObject object, ViAttr attr, ViAttrState value);

} // namespace tk6v::visa::library
