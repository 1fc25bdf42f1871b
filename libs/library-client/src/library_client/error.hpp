#pragma once
// The one failure of every library server client operation. The cases keep their order: callers
// and stored reports may go by the case's place.
#include <cstdint>
#include <ostream>
#include <string>
#include <system_error>
#include <variant>

namespace library_client::error {

struct Error {
  struct Changed {  // the server answered 412
    bool operator==(const Changed&) const = default;
  };
  struct NotFound {  // 404
    bool operator==(const NotFound&) const = default;
  };
  struct NotPaired {  // 401, or a device token no header can carry
    bool operator==(const NotPaired&) const = default;
  };
  struct Unreachable {  // connect, handshake (not the certificate) or exchange failed
    bool operator==(const Unreachable&) const = default;
  };
  struct NotTheServer {  // the handshake refused the server's certificate
    bool operator==(const NotTheServer&) const = default;
  };
  struct Refused {  // a 4xx answer with a recognised error code
    std::string code;
    bool operator==(const Refused&) const = default;
  };
  struct TooLarge {  // an answer over its cap, or an upload over the body cap
    bool operator==(const TooLarge&) const = default;
  };
  struct Status {  // any other status the operation does not accept
    std::uint16_t status = 0;
    bool operator==(const Status&) const = default;
  };
  struct Malformed {  // a request that cannot be formed, or an answer of the wrong form
    bool operator==(const Malformed&) const = default;
  };
  struct Io {  // a local failure outside the connection; only its kind survives
    std::errc kind{};
    bool operator==(const Io&) const = default;
  };

  std::variant<Changed, NotFound, NotPaired, Unreachable, NotTheServer, Refused, TooLarge, Status, Malformed,
               Io>
      kind;

  bool operator==(const Error&) const = default;
};

// "Changed", "Refused(rate-limited)", "Status(500)", "Io(5)": for logs and test messages.
std::string describe(const Error& e);
inline std::ostream& operator<<(std::ostream& out, const Error& e) { return out << describe(e); }

}  // namespace library_client::error
