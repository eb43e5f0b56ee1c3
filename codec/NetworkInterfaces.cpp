#include "codec/NetworkInterfaces.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <set>

namespace velorin {

std::vector<CodecNetworkInterface> listNetworkInterfaces(int family)
{
    std::vector<CodecNetworkInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != family) continue;
        CodecNetworkInterface entry;
        entry.name = item->ifa_name;
        char host[128] = {};
        const socklen_t length = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        // A text that cannot be made stays empty.
        if (getnameinfo(item->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0)
            (family == AF_INET ? entry.ipv4 : entry.ipv6) = host;
        const unsigned index = if_nametoindex(item->ifa_name);
        entry.index = index == 0 ? -1 : static_cast<int32_t>(index);
        out.push_back(entry);
    }
    freeifaddrs(list);
    return out;
}

int32_t NetworkInterfaceList::refresh()
{
    if (built_) return count();
    const std::vector<CodecNetworkInterface> v4 = listNetworkInterfaces(AF_INET);
    const std::vector<CodecNetworkInterface> v6 = listNetworkInterfaces(AF_INET6);
    std::set<int32_t> indexes;
    for (const auto& r : v4)
        if (r.index != -1) indexes.insert(r.index);
    for (const auto& r : v6)
        if (r.index != -1) indexes.insert(r.index);
    std::vector<CodecNetworkInterface> entries;
    for (const int32_t index : indexes) {
        CodecNetworkInterface entry;
        entry.index = index;
        for (const auto& r : v4)
            if (r.index == index) {
                entry.name = r.name;
                entry.ipv4 = r.ipv4;
            }
        for (const auto& r : v6)
            if (r.index == index) {
                entry.name = r.name;
                entry.ipv6 = r.ipv6;
            }
        entries.push_back(entry);
    }
    entries_ = std::move(entries);
    built_ = true;
    return count();
}

CodecNetworkInterface NetworkInterfaceList::entry(int32_t position) const
{
    if (position >= 0 && position < count()) return entries_[position];
    return CodecNetworkInterface{"Invalid index", "0.0.0.0", "::0", position};
}

}  // namespace velorin
