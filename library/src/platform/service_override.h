// The seam that lets an in-process test stand in for one of the running system's services.
#pragma once

#include <atomic>

namespace quorvex::platform {

template <class Service>
class ServiceOverride {
  public:
    /// The test's stand-in while one is set, else `native`.
    Service& orNative(Service& native) const {
        Service* standIn = m_standIn.load();
        return standIn ? *standIn : native;
    }
    /// Null restores the native service.
    void set(Service* standIn) { m_standIn.store(standIn); }

  private:
    std::atomic<Service*> m_standIn{nullptr};
};

}  // namespace quorvex::platform
