// A simulated host as the add-ins' code receives it: its Application interface.
#pragma once

#include <memory>

#include "platform/com/object.h"
#include "platform/office/host.h"

namespace testsupport {

using AppPtr = std::shared_ptr<office::Application>;

template <class Host>
AppPtr AppOf(const std::shared_ptr<Host>& host) {
    return com::Query<office::Application>(com::AsUnknown(host));
}

}  // namespace testsupport
