// Where the metadata service finds the web services it reads: one record of
// base addresses with the public hosts compiled in. Tests point every service
// at a loopback base through one environment variable, each service under its
// own path prefix (base + "/steamstore", "/wikipedia", "/steamgriddb",
// "/protondb", "/img1" .. "/img5", "/update").
#pragma once

#include <string>

namespace ql {

// Environment variable holding the one base that replaces every host, for
// example "http://127.0.0.1:8123". Only https bases, or http on 127.0.0.1,
// localhost or [::1], are accepted; anything else is ignored.
constexpr const char* kServiceBaseEnvVar = "LUMARO_SERVICE_BASE";

struct ServiceHosts {
    std::string steamStore;          // base of "/api/storesearch/" and "/api/appdetails"
    std::string wikipedia;           // base of "/w/api.php" and "/api/rest_v1/page/summary/"
    std::string steamGridDb;         // base of "/api/v2/..."
    std::string protonDb;            // base of "/api/v1/reports/summaries/"
    std::string steamImage[5];       // image bases 1 to 5, each ending in "/apps/"
    std::string updateSite;          // base of "/version.json"
    std::string steamGridDbDomain;   // site names shown in messages
    std::string updateSiteDomain;
    std::string updateSiteName;
    std::string testBase;            // the accepted override, empty for the public hosts
};

// The hosts in force: read afresh on every call (a copy, so a worker that
// outlives its manager never refers to shared settings).
ServiceHosts currentServiceHosts();

// Hosts for an explicit override base (empty or unacceptable: the public hosts).
ServiceHosts serviceHostsForBase(const std::string& base);

// Scheme, host and port of an address, for comparing where requests go.
struct UrlOrigin {
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // lower case; IPv6 literals keep their brackets
    int port = 0;        // the default port of the scheme when none is written
};

// False for anything but an http or https address with a host (user info,
// blanks, control bytes and back slashes before the path are refused too).
bool parseUrlOrigin(const std::string& url, UrlOrigin& origin);

// The loopback host names plain http may go to: 127.0.0.1, localhost, [::1]
// (as parseUrlOrigin writes them, lower case).
bool isLoopbackHost(const std::string& host);

// True for "https://host[:port][/path]" and for "http://" on 127.0.0.1,
// localhost or [::1]; no user info, query, fragment, blanks or control bytes.
bool isAcceptableServiceBase(const std::string& base);

// Addresses read out of replies (image and page addresses) are fetched only
// when they are https, or lie under the configured test base.
bool isFetchableReplyUrl(const std::string& url, const ServiceHosts& hosts);

}  // namespace ql
