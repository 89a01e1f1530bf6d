// metadata-fetch: one forced lookup for a title, as the launcher's
// "--test-metadata" mode runs it (game id "cli_test", no SteamGridDB key).
// Art goes to "Covers" under the given root (default: this program's folder).
// Point every service at a local stand-in with LUMARO_SERVICE_BASE.
#include "metadata/metadata.h"
#include "platform/host.h"
#include "tool/tool.h"


namespace {

int runMetadataFetch(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) {
        ql::tool::printLine("usage: metadata-fetch <title> [portable-root]");
        return 2;
    }
    ql::MetadataRequest request;
    request.gameId = "cli_test";
    request.title = args[0];
    request.rootDir = args.size() > 1 ? args[1] : ql::getPortableRoot();
    request.force = true;
    ql::MetadataResult r = ql::fetchGameMetadataSync(request);

    std::string description = r.description.substr(0, 180);
    ql::tool::printLine("SUCCESS=" + std::to_string(r.success ? 1 : 0));
    ql::tool::printLine("SOURCE=" + r.metadataSource);
    ql::tool::printLine("TITLE=" + r.title);
    ql::tool::printLine("GENRE=" + r.genre);
    ql::tool::printLine("DEV=" + r.developer);
    ql::tool::printLine("PUB=" + r.publisher);
    ql::tool::printLine("RELEASE=" + r.releaseDate);
    ql::tool::printLine("META=" + std::to_string(r.metacriticScore));
    ql::tool::printLine("COVER=" + r.coverRel);
    ql::tool::printLine("DESC=" + description);
    ql::tool::printLine("ERR=" + r.error);
    return r.success ? 0 : 2;
}

ql::tool::Command reg("metadata-fetch", "<title> [portable-root]   one metadata lookup, report lines",
                      &runMetadataFetch);

}  // namespace
