/*
 * Decides at which base address each web service is reached and checks addresses before they are
 * used. currentServiceHosts reads the environment variable and hands its value to
 * serviceHostsForBase, which returns either the public set or a set with every service under the
 * one accepted base. The base check and the check of addresses found in replies both start with
 * parseUrlOrigin. Nothing is cached between calls, so a changed variable takes effect with the
 * next record requested.
 */
#include "metadata/service_hosts.h"

#include "metadata/search_text.h"

#include <windows.h>

namespace ql {
namespace {

// The unsigned type matters: as negative signed values, bytes above 0x7F would count as control
// characters.
bool hasBlankOrControl(const std::string& s) {
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7F) return true;
    return false;
}

// The address without its scheme, for messages that name a site.
std::string withoutScheme(const std::string& base) {
    size_t p = base.find("://");
    return p == std::string::npos ? base : base.substr(p + 3);
}

// Service bases carry no final slash because the request paths begin with one, while the image
// bases end in a slash. testBase stays empty, which tells isFetchableReplyUrl that there is no
// plain http exception.
ServiceHosts publicHosts() {
    ServiceHosts h;
    h.steamStore = "https://store.steampowered.com";
    h.wikipedia = "https://en.wikipedia.org";
    h.steamGridDb = "https://www.steamgriddb.com";
    h.protonDb = "https://www.protondb.com";
    h.steamImage[0] = "https://shared.akamai.steamstatic.com/store_item_assets/steam/apps/";
    h.steamImage[1] = "https://shared.cloudflare.steamstatic.com/store_item_assets/steam/apps/";
    h.steamImage[2] = "https://cdn.cloudflare.steamstatic.com/steam/apps/";
    h.steamImage[3] = "https://cdn.akamai.steamstatic.com/steam/apps/";
    h.steamImage[4] = "https://steamcdn-a.akamaihd.net/steam/apps/";
    h.updateSite = "https://lumaro.app";
    h.steamGridDbDomain = "steamgriddb.com";
    h.updateSiteDomain = "lumaro.app";
    h.updateSiteName = "lumaro.app";
    return h;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

bool parseUrlOrigin(const std::string& url, UrlOrigin& origin) {
    // Reset first, so a failed parse leaves an empty origin rather than values from an earlier
    // one.
    origin = UrlOrigin{};
    if (hasBlankOrControl(url)) return false;
    size_t sep = url.find("://");
    if (sep == std::string::npos) return false;
    std::string scheme = toLowerMeta(url.substr(0, sep));
    if (scheme != "http" && scheme != "https") return false;
    size_t start = sep + 3;
    // The authority ends at the first '/', '?' or '#', so an '@' or ':' later in the path has no
    // influence on host or port.
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // With user info, the real host follows the '@', and splitting at the first colon could report
    // the user name as the host.
    if (authority.empty() || authority.find('@') != std::string::npos ||
        authority.find('\\') != std::string::npos)
        return false;

    std::string host, portText;
    // An IPv6 literal contains colons itself, so its port is looked for only after the bracket:
    // "[::1]:8080" gives host "[::1]" and port text "8080".
    if (authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(0, close + 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            portText = rest.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
    }
    if (host.empty() || host == "[]") return false;

    int port = scheme == "https" ? 443 : 80;
    // A bare trailing colon leaves portText empty and would otherwise pass as the default port.
    if (authority.back() == ':') return false;
    if (!portText.empty()) {
        // Five digits keep the sum at 99999 or below, so it cannot overflow before the range
        // check.
        if (portText.size() > 5) return false;
        port = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return false;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return false;
    }
    origin.scheme = scheme;
    origin.host = toLowerMeta(host);
    origin.port = port;
    return true;
}

bool isAcceptableServiceBase(const std::string& base) {
    UrlOrigin o;
    if (!parseUrlOrigin(base, o)) return false;
    // Service paths are appended to the base; after a '?' or '#' they would become part of the
    // query or fragment.
    if (base.find_first_of("?#") != std::string::npos) return false;
    if (o.scheme == "https") return true;
    return isLoopbackHost(o.host);
}

ServiceHosts serviceHostsForBase(const std::string& rawBase) {
    // Final slashes are cut so that appending "/steamstore" does not double them. An input of
    // slashes alone becomes empty and selects the public hosts.
    std::string base = rawBase;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty() || !isAcceptableServiceBase(base)) return publicHosts();

    ServiceHosts h;
    // Stored without a final slash, as the prefix test in isFetchableReplyUrl expects.
    h.testBase = base;
    h.steamStore = base + "/steamstore";
    h.wikipedia = base + "/wikipedia";
    h.steamGridDb = base + "/steamgriddb";
    h.protonDb = base + "/protondb";
    h.steamImage[0] = base + "/img1/store_item_assets/steam/apps/";
    h.steamImage[1] = base + "/img2/store_item_assets/steam/apps/";
    h.steamImage[2] = base + "/img3/steam/apps/";
    h.steamImage[3] = base + "/img4/steam/apps/";
    h.steamImage[4] = base + "/img5/steam/apps/";
    h.updateSite = base + "/update";
    h.steamGridDbDomain = withoutScheme(h.steamGridDb);
    h.updateSiteDomain = withoutScheme(h.updateSite);
    h.updateSiteName = h.updateSiteDomain;
    return h;
}

ServiceHosts currentServiceHosts() {
    // Read through Win32 so a value set with SetEnvironmentVariableW counts too.
    wchar_t buffer[512];
    std::wstring name(kServiceBaseEnvVar, kServiceBaseEnvVar + std::char_traits<char>::length(kServiceBaseEnvVar));
    DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, 512);
    // Zero means unset or empty. When the buffer is too small, the call returns the size it needs,
    // which is at least 512, so a value has at most 511 characters.
    if (n == 0 || n >= 512) return serviceHostsForBase(std::string());
    std::string value;
    for (DWORD i = 0; i < n; ++i) {
        // A wider character would be cut to one byte by the cast below and could turn into a
        // different address, so the whole value is ignored.
        if (buffer[i] > 0x7E) return serviceHostsForBase(std::string());  // bases are plain ASCII
        value.push_back(static_cast<char>(buffer[i]));
    }
    return serviceHostsForBase(value);
}

bool isFetchableReplyUrl(const std::string& url, const ServiceHosts& hosts) {
    UrlOrigin o;
    if (!parseUrlOrigin(url, o)) return false;
    if (o.scheme == "https") return true;
    // The slash after the prefix must be there: otherwise a base on port 812 would also admit
    // addresses on port 8123. An address equal to the base, with nothing after it, is refused.
    return !hosts.testBase.empty() && url.size() > hosts.testBase.size() &&
           url.compare(0, hosts.testBase.size(), hosts.testBase) == 0 &&
           url[hosts.testBase.size()] == '/';
}

}  // namespace ql
