// A host name lookup preloaded into the program by the codec's program
// tests (LD_PRELOAD): a name that ends in ".lookup-hangs.invalid" takes a
// minute to fail, as a lookup whose server never answers does; every other
// text goes to the C library's lookup as a numeric address only, so that
// no name ever reaches the machine's resolver.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

extern "C" int getaddrinfo(const char* __restrict host, const char* __restrict service,
                           const addrinfo* __restrict hints, addrinfo** __restrict result)
{
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    static constexpr char kSuffix[] = ".lookup-hangs.invalid";
    const size_t length = host != nullptr ? std::strlen(host) : 0;
    const size_t suffix = sizeof kSuffix - 1;
    if (length >= suffix && std::strcmp(host + length - suffix, kSuffix) == 0) {
        sleep(60);
        return EAI_AGAIN;
    }
    // Numeric addresses only: a test never asks the machine's resolver.
    addrinfo numeric{};
    if (hints != nullptr) numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return next != nullptr ? next(host, service, &numeric, result) : EAI_SYSTEM;
}
