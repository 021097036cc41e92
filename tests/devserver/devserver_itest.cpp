// The dev server binary on a small site: the update endpoint, streamed static files on kept
// connections and their byte ranges, the feeds, refusal of paths that leave the site, the report
// and metric sinks, and its local CA, trusted by a client that trusts nothing else.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_for_file.hpp"

namespace veyra::devserver {
namespace {

using testing::read_file;

// The tests binary lives in <build>/tests/, the server in <build>/tools/devserver/.
std::filesystem::path server_binary() {
    return platform::executable_path().parent_path().parent_path() / "tools" / "devserver" / "veyra2-devserver";
}

// Deterministic bytes that span several of the server's read pieces.
std::string large_content() {
    // 307217 bytes: the odd 17 at the end makes the last piece a short one.
    std::string bytes(300 * 1024 + 17, '\0');
    // `i * 131` alone repeats every 256 bytes. The shifted term adds one per 512-byte block, so
    // byte 0 is 0 and byte 512 is 1, and a block sent twice or left out shows up in the
    // comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131U + (i >> 9U)) & 0xffU);
    return bytes;
}

// One server process on `site`; stopped with SIGTERM when the object goes.
class ServerProcess {
public:
    // Starts the server and returns once its port file has appeared or the wait has given up. Port
    // 0 lets the system choose a free port, which the file then tells. `name` keeps the output and
    // port files of two starts apart, while `state` is the same for both, so that a second start
    // finds what the first one kept.
    ServerProcess(const std::filesystem::path& work, const std::filesystem::path& site, const std::string& name)
        : output_(work / (name + ".out")), port_file_(work / (name + ".port")) {
        const std::string binary = server_binary().string();
        const std::string state = (work / "state").string();
        std::vector<std::string> args{binary,   "--site", site.string(), "--port",        "0",
                                      "--port-file", port_file_.string(), "--state", state,
                                      // Paced fast enough to cost nothing, so the paced path runs.
                                      "--rate", "50000000"};
        pid_ = fork();
        if (pid_ == 0) {
            const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Standard output goes to the file that `output()` and `ca_file()` read; standard
            // error stays the test's own.
            if (out >= 0) dup2(out, STDOUT_FILENO);
            std::vector<char*> argv;
            // `argv` points into the strings of `args`, which must stay unchanged until `execv`
            // has replaced the process.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached when `execv` fails. `_exit` skips the exit handlers and stream buffers
            // copied from the test process, which must not run or be flushed twice.
            _exit(127);
        }
        const std::optional<std::string> port = testing::wait_for_file(port_file_);
        // Without a port file `port_` stays 0, which the tests check before they send anything.
        if (port) port_ = std::stoi(*port);
    }

    ~ServerProcess() {
        // After a failed fork `pid_` is -1, and `kill(-1, ...)` would signal every process the
        // user may signal. A process already waited for is skipped too, as its number may belong
        // to another by then.
        if (pid_ > 0 && !stopped_) stop();
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The exit status after SIGTERM: 0 for a clean stop.
    int stop() {
        stopped_ = true;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits for the process to end, so output read after `stop` is complete.
        waitpid(pid_, &status, 0);
        // Death by a signal gives 128 plus its number, as in a shell: a server that SIGTERM (15)
        // kills outright gives 143, not 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    [[nodiscard]] std::string output() const { return read_file(output_); }

    // The CA file named on the start line.
    [[nodiscard]] std::filesystem::path ca_file() const {
        // Takes what lies between "; CA ", which is 5 characters long, and the end of that line.
        // An empty path means the start line was not found, and fails the existence check in
        // `SetUp`.
        const std::string text = output();
        const std::size_t at = text.find("; CA ");
        if (at == std::string::npos) return {};
        return text.substr(at + 5, text.find('\n', at) - at - 5);
    }

private:
    std::filesystem::path output_;
    std::filesystem::path port_file_;
    pid_t pid_ = -1;
    int port_ = 0;
    bool stopped_ = false;
};

struct Reply {
    long status = 0;
    std::string body;
    std::string content_type;
    std::string content_range;
    // Connections the request had to open: 0 when it went over a kept one.
    long new_connections = -1;
};

// Lets `unique_ptr` close the curl handle, and with it the kept connection.
struct EasyFree {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

// A client that trusts only the server's CA, keeping its connection between requests.
class Client {
public:
    explicit Client(const std::filesystem::path& ca) : curl_(curl_easy_init()), ca_(ca.string()) {}

    Reply get(const std::string& url) { return send(url, std::nullopt); }
    // With "Range: bytes=<range>".
    Reply get(const std::string& url, const std::string& range) { return send(url, std::nullopt, range); }
    Reply post(const std::string& url, const std::string& body) { return send(url, body); }

private:
    // curl hands over a body in pieces, so they are appended. Returning fewer bytes than were
    // given would make curl abort the transfer.
    static std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
        static_cast<std::string*>(into)->append(data, size * count);
        return size * count;
    }

    static std::size_t header(char* data, std::size_t size, std::size_t count, void* into) {
        const std::string line(data, size * count);
        constexpr std::string_view name = "content-range: ";
        std::string lower = line.substr(0, std::min(line.size(), name.size()));
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == name) *static_cast<std::string*>(into) = line.substr(name.size(), line.find('\r') - name.size());
        return size * count;
    }

    Reply send(const std::string& url, const std::optional<std::string>& body,
               const std::optional<std::string>& range = std::nullopt) {
        CURL* c = curl_.get();
        Reply reply;
        // Clears the options, so no body or range of the last request carries over, but keeps the
        // open connection that `new_connections` is about.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, ca_.c_str());
        // Drops curl's default folder of authorities, which would otherwise be trusted beside
        // `ca_`.
        curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
        // A proxy set in the environment must not come between the test and 127.0.0.1.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        // Sent as written, so that "/../" reaches the server instead of being resolved here.
        curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Client::collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Client::header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.content_range);
        if (range) curl_easy_setopt(c, CURLOPT_RANGE, range->c_str());
        if (body) {
            // Makes the request a POST. curl keeps the pointer without copying, so `body` must
            // outlive the transfer.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        }
        const CURLcode result = curl_easy_perform(c);
        // A failed transfer is recorded but still returns the reply; ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(result, CURLE_OK) << url << ": " << curl_easy_strerror(result);
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
        curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &reply.new_connections);
        const char* type = nullptr;
        // The text belongs to the curl handle and is copied before the next request; it is null
        // when the reply named no type.
        if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) reply.content_type = type;
        return reply;
    }

    std::unique_ptr<CURL, EasyFree> curl_;
    std::string ca_;
};

class DevServer : public ::testing::Test {
protected:
    void SetUp() override {
        work.write("site/updater.php", updater);
        work.write("site/destaques", feed);
        work.write("site/cliente/data dir/big.bin", large_content());
        work.write("outside.txt", "a file beside the site, never served");
        // The link leads back to the folder above the site, so "/link-out/outside.txt" names a
        // file that exists, and a 404 for it is a refusal.
        std::filesystem::create_directory_symlink(work.path(), work.path() / "site" / "link-out");
        server = std::make_unique<ServerProcess>(work.path(), work.path() / "site", "first");
        ASSERT_GT(server->port(), 0) << "no port file; output: " << server->output();
        ASSERT_TRUE(std::filesystem::exists(server->ca_file())) << server->output();
    }

    // Declared before `server`, so it is destroyed after it: the process has stopped before its
    // folder goes.
    testing::TempDir work;
    std::unique_ptr<ServerProcess> server;
    const std::string updater = R"({"url": "https://127.0.0.1/cliente/", "files": {"data dir/big.bin": "1f"}})";
    const std::string feed = R"([{"tag": "evento", "titulo": "Temporada"}])";
};

TEST_F(DevServer, AnswersTheUpdateRequestAndTheFeedsWithThePublishedJson) {
    Client client(server->ca_file());
    const Reply posted = client.post(server->base() + "/updater.php", R"({"version": "launcher"})");
    EXPECT_EQ(posted.status, 200);
    EXPECT_EQ(posted.body, updater);
    EXPECT_EQ(posted.content_type, "application/json");

    // The query is no part of the file name, and the file has no extension from which the JSON
    // type could be told.
    const Reply got = client.get(server->base() + "/destaques?cache=1");
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, feed);
    EXPECT_EQ(got.content_type, "application/json");
}

TEST_F(DevServer, ServesAFileWholeTwiceOverOneKeptConnection) {
    Client client(server->ca_file());
    const std::string url = server->base() + "/cliente/data%20dir/big.bin?v=1f";
    const Reply first = client.get(url);
    const Reply second = client.get(url);
    EXPECT_EQ(first.status, 200);
    // Compared inside EXPECT_TRUE so that a failure prints the size instead of 300 KB of bytes.
    EXPECT_TRUE(first.body == large_content()) << "received " << first.body.size() << " bytes";
    EXPECT_TRUE(second.body == large_content()) << "received " << second.body.size() << " bytes";
    EXPECT_EQ(first.new_connections, 1);
    // Zero holds only if the first reply ended where the client expected and the server left the
    // connection open.
    EXPECT_EQ(second.new_connections, 0);
}

// What a download that continues a ".part" asks: the rest from a byte on, answered from that byte
// (through the paced path), and a start at or past the end refused with the size.
TEST_F(DevServer, AnswersAByteRangeFromItsStartAndRefusesOnePastTheEnd) {
    Client client(server->ca_file());
    const std::string url = server->base() + "/cliente/data%20dir/big.bin?v=1f";
    const std::string content = large_content();
    const std::string size = std::to_string(content.size());
    // The second byte, one well inside, and the last: 307216 gives "bytes 307216-307216/307217"
    // and a body of one byte.
    for (const std::size_t first : {std::size_t{1}, std::size_t{100'000}, content.size() - 1}) {
        const Reply rest = client.get(url, std::to_string(first) + "-");
        EXPECT_EQ(rest.status, 206) << first;
        EXPECT_EQ(rest.content_range,
                  "bytes " + std::to_string(first) + "-" + std::to_string(content.size() - 1) + "/" + size);
        EXPECT_TRUE(rest.body == content.substr(first)) << first << ": received " << rest.body.size() << " bytes";
    }
    // Offsets count from 0, so the size itself, 307217, is already the first one past the end.
    for (const std::size_t first : {content.size(), content.size() + 1'000'000}) {
        const Reply refused = client.get(url, std::to_string(first) + "-");
        EXPECT_EQ(refused.status, 416) << first;
        EXPECT_EQ(refused.content_range, "bytes */" + size) << first;
        EXPECT_TRUE(refused.body.empty()) << first;
    }
    const Reply whole = client.get(url);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == content);
    EXPECT_TRUE(whole.content_range.empty());
}

TEST_F(DevServer, RefusesMissingFilesFoldersAndEveryWayOutOfTheSite) {
    Client client(server->ca_file());
    // The steps up are written plainly, with encoded dots and with encoded slashes, so a check
    // made before decoding would miss some. The last path has no ".." at all and leaves through
    // the link.
    for (const char* path : {"/missing.json", "/cliente", "/../outside.txt", "/cliente/../../outside.txt",
                             "/%2e%2e/outside.txt", "/cliente/..%2f..%2foutside.txt", "/link-out/outside.txt"}) {
        const Reply reply = client.get(server->base() + path);
        EXPECT_EQ(reply.status, 404) << path;
        // The phrase comes from outside.txt, so this also catches a 404 that carries the file's
        // content.
        EXPECT_EQ(reply.body.find("never served"), std::string::npos) << path;
    }
}

TEST_F(DevServer, PrintsEachReportAndMetricOnOneLineAndAcknowledgesIt) {
    Client client(server->ca_file());
    // The `\n` here is a real line break inside the body; it is expected as a space in the output,
    // which keeps the report on one line.
    const Reply report = client.post(server->base() + "/client-error-report", "{\"message\": \"first\nsecond\"}");
    const Reply metric = client.post(server->base() + "/metrica-clique", R"({"rede": "twitch", "canal": "ferro"})");
    EXPECT_EQ(report.status, 200);
    EXPECT_EQ(report.body, "{}");
    EXPECT_EQ(metric.status, 200);
    // Read as soon as both replies are in, so the server must have written its lines out before it
    // answers.
    const std::string out = server->output();
    EXPECT_NE(out.find("client-error-report: {\"message\": \"first second\"}\n"), std::string::npos) << out;
    EXPECT_NE(out.find("metrica-clique: {\"rede\": \"twitch\", \"canal\": \"ferro\"}\n"), std::string::npos) << out;
}

TEST_F(DevServer, StopsCleanlyAndKeepsItsPrivateAuthorityForTheNextStart) {
    const std::filesystem::path ca = server->ca_file();
    const std::string ca_pem = read_file(ca);
    // Stopped by hand to get the exit status; the fixture's destructor then leaves the process
    // alone.
    EXPECT_EQ(server->stop(), 0);
    EXPECT_NE(server->output().find("stopped"), std::string::npos);
    EXPECT_FALSE(platform::readable_by_others(ca.parent_path() / "ca-key.pem"));

    // Same work folder, hence the same state folder, but a new name: the old port file would
    // otherwise be taken for this start's.
    ServerProcess again(work.path(), work.path() / "site", "second");
    ASSERT_GT(again.port(), 0) << again.output();
    EXPECT_EQ(again.ca_file(), ca);
    // The same path is not enough, since a new authority could have been written over the old one;
    // the content must match too.
    EXPECT_EQ(read_file(ca), ca_pem);
    // A client that trusted the first start's CA trusts the new server certificate too.
    Client client(ca);
    EXPECT_EQ(client.get(again.base() + "/destaques").body, feed);
}

}  // namespace
}  // namespace veyra::devserver
