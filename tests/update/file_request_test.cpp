// Building the address of one client file from the manifest's base address.
#include "update/file_request.hpp"

#include <gtest/gtest.h>

#include "net/failure.hpp"

namespace veyra::update {
namespace {

struct RequestCase {
    const char* base;
    const char* rel;
    const char* want;
    const char* host;
    int port;
    const char* target;
    const char* logged;
};

TEST(FileRequest, PathQueryHostAndPortFollowTheBaseAddress) {
    const RequestCase cases[] = {
        {"https://127.0.0.1:8443/cliente/", "data/a b.dat", "1f", "127.0.0.1", 8443, "/cliente/data/a%20b.dat?v=1f",
         "https://127.0.0.1:8443/cliente/data/a%20b.dat?v=1f"},
        {"https://cdn.example", "x.bin", "", "cdn.example", 443, "/x.bin", "https://cdn.example/x.bin"},
        {"http://cdn.example/a//", "/b/c.bin", "0", "cdn.example", 443, "/a/b/c.bin?v=0",
         "http://cdn.example/a/b/c.bin?v=0"},
        {"https://cdn.example/base/?token=1#frag", "d", "", "cdn.example", 443, "/base/d", "https://cdn.example/base/d"},
        {"https://user:secret@cdn.example:9000/p", "d", "", "cdn.example", 9000, "/p/d", "https://cdn.example:9000/p/d"},
        {"https://[::1]:8443/c/", "d", "", "[::1]", 8443, "/c/d", "https://[::1]:8443/c/d"},
        {"https://h/", "\xC3\xA1 %?#+&=.~_-", "", "h", 443, "/%C3%A1%20%25%3F%23%2B%26%3D.~_-", "https://h/%C3%A1%20%25%3F%23%2B%26%3D.~_-"},
    };
    for (const RequestCase& c : cases) {
        const FileRequest request = file_request(c.base, c.rel, c.want);
        EXPECT_EQ(request.host, c.host) << c.base;
        EXPECT_EQ(request.port, c.port) << c.base;
        EXPECT_EQ(request.target, c.target) << c.base;
        EXPECT_EQ(request.logged_address, c.logged) << c.base;
        EXPECT_EQ(request.url().rfind("https://", 0), 0U) << c.base;
    }
}

TEST(FileRequest, ABaseWithoutUsableHostOrPortIsAConnectionFailure) {
    for (const char* base : {"", "https://", "https://:443/x", "https://h:0/", "https://h:65536/", "https://h:8x/",
                             "https://[::1/x"}) {
        EXPECT_THROW(file_request(base, "a", ""), net::ConnectionError) << base;
    }
}

}  // namespace
}  // namespace veyra::update
