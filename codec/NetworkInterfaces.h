// The machine's network interfaces for the codec destinations' interface
// choice: one entry per interface index, ascending, with its IPv4 and its
// IPv6 address merged (getifaddrs, which sees both families). Built once;
// clear() makes the next refresh scan again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velorin {

struct CodecNetworkInterface {
    std::string name;
    std::string ipv4;
    std::string ipv6;
    int32_t index = -1;
};

// One result per interface address of the family (AF_INET or AF_INET6).
std::vector<CodecNetworkInterface> listNetworkInterfaces(int family);

class NetworkInterfaceList {
public:
    int32_t refresh();
    // A copy of entry position; "Invalid index", "0.0.0.0", "::0" and the
    // position as index outside the list.
    CodecNetworkInterface entry(int32_t position) const;
    void clear() { built_ = false; }
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }

private:
    bool built_ = false;
    std::vector<CodecNetworkInterface> entries_;
};

}  // namespace velorin
