// BxLocalPart.cpp - the base of the local kinds and the canonical form of
// "file" URLs.
//
// Two spellings of one local file must become one part, so a "file" URL is
// reduced to one form: the real path when the file exists, without the
// automounter's "/tmp_mnt" prefix, with "/hosts/<machine>" paths naming the
// machine by its official name (or dropped for this machine), and without a
// "localhost" or empty netloc ("file:///x" is "file:/x").
//
// A "file" URL's path is a URL path: the file-system path it names is its
// percent-decoding (getFilePath), and a real path becomes a URL path with
// "%", "#", "?" and ";" escaped (escapeFilePath), so the two are inverses and
// a part's URL text reparses to the same path.
#include <BxLocalPart.h>

#include "BxCanonicalForm.h"

#include <BxLocalRealPart.h>
#include <QuorlUrl.h>

#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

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

static int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

JnString BxLocalPart::getFilePath(const QuorlUrl* url)
{
    if (!url || !url->path)
        return JnString();
    const char* path = url->path;
    if (!strchr(path, '%'))
        return JnString(path);
    std::string decoded;
    for (const char* p = path; *p; ++p) {
        const int high = *p == '%' ? hexValue(p[1]) : -1;
        const int low = high >= 0 ? hexValue(p[2]) : -1;
        const int value = high * 16 + low;
        if (low < 0 || value == 0 || value == '/') {
            decoded += *p;
            continue;
        }
        decoded += static_cast<char>(value);
        p += 2;
    }
    return JnString(decoded.c_str());
}

JnString BxLocalPart::escapeFilePath(const char* path)
{
    if (!path)
        return JnString();
    std::string escaped;
    for (const char* p = path; *p; ++p) {
        switch (*p) {
        case '%': escaped += "%25"; break;
        case '#': escaped += "%23"; break;
        case '?': escaped += "%3F"; break;
        case ';': escaped += "%3B"; break;
        default: escaped += *p; break;
        }
    }
    return JnString(escaped.c_str());
}

QuorlUrl* BxLocalPart::makeFileUrl(const char* path)
{
    return new QuorlUrl("file", nullptr, escapeFilePath(path).getString(), nullptr, nullptr,
                        nullptr);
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

BxRealPath bxSystemRealPath(void*, const char* path, std::string& real)
{
    if (access(path, F_OK) != 0)
        return BxRealPath::MISSING;
    return resolveRealPath(path, real) ? BxRealPath::RESOLVED : BxRealPath::UNRESOLVED;
}

QuorlUrl* BxLocalPart::makeCanonicalUrl(const QuorlUrl* url, char useRealPath)
{
    return bxMakeCanonicalFileUrl(url, useRealPath, bxSystemRealPath, nullptr, nullptr);
}

QuorlUrl* bxMakeCanonicalFileUrl(const QuorlUrl* url, bool useRealPath,
                                 BxRealPathFunction realPath, void* data, bool* resolved)
{
    if (resolved)
        *resolved = false;
    if (!url)
        return nullptr;
    std::string path = url->path ? url->path : "";
    if (useRealPath && BxLocalPart::isLocalUrl(url) && url->path && url->path[0] == '/') {
        std::string real;
        switch (realPath(data, BxLocalPart::getFilePath(url).getString(), real)) {
        case BxRealPath::MISSING:
            break;
        case BxRealPath::UNRESOLVED:
            return new QuorlUrl(*url);
        case BxRealPath::RESOLVED:
            path = BxLocalPart::escapeFilePath(real.c_str()).getString();
            if (resolved)
                *resolved = true;
            break;
        }
    }

    if (startsWith(path, kTmpMntPrefix))
        path.erase(0, strlen(kTmpMntPrefix));
    rewriteHostsPath(path);

    const bool localNetloc =
        url->netloc && (!*url->netloc || strcasecmp(url->netloc, "localhost") == 0);
    return new QuorlUrl(url->scheme, localNetloc ? nullptr : url->netloc, path.c_str(), url->params,
                        url->query, url->fragment);
}
