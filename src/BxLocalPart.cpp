// BxLocalPart.cpp - the base of the local kinds and the canonical form of
// "file" URLs.
//
// Two spellings of one local file must become one part, so a "file" URL is
// reduced to one form: the real path when the file exists, without the
// automounter's "/tmp_mnt" prefix, with "/hosts/<machine>" paths naming the
// machine by its official name (or dropped for this machine), and without a
// "localhost" netloc.
#include <BxLocalPart.h>

#include <BxLocalRealPart.h>
#include <QuorlUrl.h>

#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

BX_DEFINE_TYPE(BxLocalPart, BxPart::getClassTypeId(), "BxLocalPart")

static const char kTmpMntPrefix[] = "/tmp_mnt";
static const char kHostsPrefix[] = "/hosts/";

static bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, strlen(prefix), prefix) == 0;
}

// The host's official name from the resolver, or name itself when the lookup
// fails. With BX_DEBUG set a failure is explained on standard error.
static JnString getOfficialName(const char* name)
{
    if (!name)
        return JnString();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name, nullptr, &hints, &found);
    if (status != 0) {
        if (getenv("BX_DEBUG"))
            fprintf(stderr, "getOfficialName(%s): %s\n", name, gai_strerror(status));
        return JnString(name);
    }
    JnString official(found && found->ai_canonname ? found->ai_canonname : name);
    freeaddrinfo(found);
    return official;
}

// The real path of an existing file, or false when realpath cannot give one.
static bool resolveRealPath(const char* path, std::string& resolved)
{
    char* real = realpath(path, nullptr);
    if (!real)
        return false;
    resolved = real;
    free(real);
    return true;
}

// "/hosts/localhost/rest" becomes "/rest"; "/hosts/<machine>/rest" names the
// machine by its official name. A path with no "/" after the host, or an
// empty host, stays as it is.
static void rewriteHostsPath(std::string& path)
{
    if (!startsWith(path, kHostsPrefix))
        return;
    const size_t hostStart = strlen(kHostsPrefix);
    const size_t hostEnd = path.find('/', hostStart);
    if (hostEnd == std::string::npos || hostEnd == hostStart)
        return;
    const std::string host = path.substr(hostStart, hostEnd - hostStart);
    const std::string rest = path.substr(hostEnd);
    if (host == "localhost") {
        path = rest;
        return;
    }
    path = kHostsPrefix + std::string(getOfficialName(host.c_str()).getString()) + rest;
}

BxLocalPart::BxLocalPart(QuorlUrl* url, BxPartID id) : BxPart(url, id) {}

BxLocalPart::~BxLocalPart() = default;

JnBool BxLocalPart::isLocalUrl(const QuorlUrl* url)
{
    return url && url->scheme && strcmp(url->scheme, "file") == 0;
}

QuorlUrl* BxLocalPart::makeCanonicalUrl(const QuorlUrl* url, char useRealPath)
{
    if (!url)
        return nullptr;
    std::string path;
    if (useRealPath && BxLocalRealPart::isLocalRealUrl(url) && url->path[0] == '/') {
        if (!resolveRealPath(url->path, path))
            return new QuorlUrl(*url);
    } else if (url->path) {
        path = url->path;
    }

    if (startsWith(path, kTmpMntPrefix))
        path.erase(0, strlen(kTmpMntPrefix));
    rewriteHostsPath(path);

    const bool localNetloc = url->netloc && strcasecmp(url->netloc, "localhost") == 0;
    return new QuorlUrl(url->scheme, localNetloc ? nullptr : url->netloc, path.c_str(), url->params,
                        url->query, url->fragment);
}
