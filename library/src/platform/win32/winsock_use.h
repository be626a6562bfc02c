// One use of Windows Sockets 2.2: started by the constructor, ended by the destructor when the
// start succeeded. Start-ups are counted by the system, so uses may nest.
#pragma once

#include <winsock2.h>

namespace quorvex::platform {

class WinsockUse {
  public:
    WinsockUse() {
        WSADATA data;
        m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockUse() {
        if (m_started) WSACleanup();
    }
    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
    bool started() const { return m_started; }

  private:
    bool m_started = false;
};

}  // namespace quorvex::platform
