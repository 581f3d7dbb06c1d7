/*
 * Serves two attributes here, the resource class and the specification version, and passes any
 * other on to the simulated VISA. For its own two, reading and writing share one lookup under the
 * object table's mutex, which settles whether the object exists and carries the attribute; its
 * status becomes the result when it does not.
 */
#include "sim/visa_library/resource_attributes.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "sim/visa/attributes.h"
#include "sim/visa/object_table.h"
#include "sim/visa/simulated_visa.h"
#include "sim/visa_library/resource_names.h"

namespace tk6v::visa::library {
namespace {

bool isOwnAttribute(ViAttr attr) {
    return attr == VI_ATTR_RSRC_CLASS || attr == VI_ATTR_RSRC_SPEC_VERSION;
}

// The object carrying one of the attributes above, with the table locked, or
// the status telling why there is none.
const Object* carrierOf(ObjectTable& table, ViObject object, ViAttr attr, ViStatus& status) {
    const Object* o = table.find(object);
    if (o == nullptr) {
        status = VI_ERROR_INV_OBJECT;
        return nullptr;
    }
    // A manager passes for the specification version alone, so code that goes on to read the class
    // has a session in hand.
    const bool carries =
        o->kind == Object::Kind::Session || (o->kind == Object::Kind::Manager && attr == VI_ATTR_RSRC_SPEC_VERSION);
    status = carries ? VI_SUCCESS : VI_ERROR_NSUP_ATTR;
    return carries ? o : nullptr;
}

} // namespace

ViStatus getAttribute(ViObject object, ViAttr attr, void* value) {
    // Forwarded before the mutex is taken, so the simulated call runs without this function
    // holding it.
    if (!isOwnAttribute(attr))
        return simulated::viGetAttribute(object, attr, value);
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    ViStatus status = VI_SUCCESS;
    const Object* o = carrierOf(table, object, attr, status);
    if (o == nullptr)
        return status;
    if (value == nullptr)
        return VI_ERROR_USER_BUF;
    if (attr == VI_ATTR_RSRC_SPEC_VERSION) {
        *static_cast<ViVersion*>(value) = VI_SPEC_VERSION;
        return VI_SUCCESS;
    }
    const std::string resourceClass = classOf(o->resource.resource);
    // The client's buffer size is not known here: at most kAttrTextSize bytes are written, the
    // terminator included, and a longer class is cut.
    const std::size_t n = std::min(resourceClass.size(), kAttrTextSize - 1);
    std::memcpy(value, resourceClass.data(), n);
    static_cast<ViChar*>(value)[n] = '\0';
    return VI_SUCCESS;
}

ViStatus setAttribute(ViObject object, ViAttr attr, ViAttrState value) {
    if (!isOwnAttribute(attr))
        return simulated::viSetAttribute(object, attr, value);
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    ViStatus status = VI_SUCCESS;
    // A missing object or one without the attribute is reported first; read-only is the answer
    // just for a carrier.
    return carrierOf(table, object, attr, status) == nullptr ? status : VI_ERROR_ATTR_READONLY;
}

} // namespace tk6v::visa::library
