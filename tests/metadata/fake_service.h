// The tests' stand-in for the web services: fake_service.py started as a
// Linux process on 127.0.0.1 (port chosen by the server), replying from a
// routes file the test writes and logging every request it gets.
#pragma once

#include "support/temp_dir.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ql::test {

struct LoggedRequest {
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;  // names in lower case
};

// Canned replies keyed by "path" or "path?query" (exact query match wins).
class Routes {
public:
    Routes& raw(const std::string& key, const std::string& replyJson);  // a reply object as JSON text
    Routes& json(const std::string& key, const std::string& body, int status = 200);
    Routes& text(const std::string& key, const std::string& body, int status = 200);
    Routes& image(const std::string& key, const std::string& kind, size_t size = 4096);
    Routes& status(const std::string& key, int status);
    Routes& redirect(const std::string& key, const std::string& location, int status = 302);
    std::string toJson() const;

private:
    std::map<std::string, std::string> replies_;
};

class FakeService {
public:
    // Starts the server; ends by itself after `lifetimeSeconds` at the latest.
    explicit FakeService(int lifetimeSeconds = 300);
    ~FakeService();  // asks the server to quit
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    bool ok() const { return port_ > 0; }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void setRoutes(const Routes& routes);
    void clearLog();
    std::vector<LoggedRequest> requests() const;
    // Requests whose path equals `path`.
    std::vector<LoggedRequest> requestsTo(const std::string& path) const;

private:
    TempDir dir_;
    int port_ = 0;
};

// Path of a Steam image on the service's image host `base` (1..4): hosts 1
// and 2 keep the store's item-assets layout, the others the plain one.
std::string steamImagePath(int base, int appId, const std::string& file);

// The one service every test of this program shares; LUMARO_SERVICE_BASE
// points at it. Routes and log are reset by resetSharedService().
FakeService& sharedService();
void resetSharedService();

}  // namespace ql::test
