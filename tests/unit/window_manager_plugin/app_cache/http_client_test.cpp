/*
 * Drives an HttpClient against a local FixtureHost with scripted replies and checks what reaches
 * the two ends of a transfer: the body sink and the completion. The simpler tests go through
 * fetch_now, which turns the asynchronous get into a blocking call, and then read the sink to see
 * whether a body was begun, written and finished. The tests about overlapping transfers and about
 * the client's end call get themselves and keep the futures. The latter first wait until their
 * transfers have reached a known state, so that the client goes away with work under way.
 */
#include "window_manager_plugin/app_cache/http_client.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "fixture_host.hpp"

namespace window_manager_plugin::app_cache {
namespace {

using app_cache_test::FixtureHost;
using app_cache_test::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Records what the client handed to the sink.
class RecordingSink final : public BodySink {
public:
    std::optional<AppCacheError> begin() override {
        ++begins;
        return std::nullopt;
    }
    std::optional<AppCacheError> write(std::string_view chunk) override {
        // A promise can be set once; a second set_value throws. The body is still empty when the
        // first chunk with bytes arrives and is appended to only afterwards, so later chunks skip
        // this.
        if (body.empty() && !chunk.empty()) first_bytes_.set_value();
        body.append(chunk);
        return std::nullopt;
    }
    std::optional<AppCacheError> finish() override {
        ++finishes;
        return std::nullopt;
    }
    // Ready once the body has begun to arrive.
    std::future<void> begun() { return first_bytes_.get_future(); }
    // Plain members without a lock: the tests read them after the completion's future has
    // delivered, which orders the reads after what the client wrote before completing.
    int begins = 0, finishes = 0;
    std::string body;

private:
    // Its future can be taken once, so begun() may be called once per sink.
    std::promise<void> first_bytes_;
};

// Blocks until the completion has run. The completion refers to the promise on this stack frame,
// so the wait is also what keeps that reference valid; a client that dropped a completion would
// hang the test here.
CacheResult<void> fetch_now(HttpClient& client, const std::string& url, std::shared_ptr<BodySink> sink) {
    std::promise<CacheResult<void>> done;
    auto outcome = done.get_future();
    client.get(url, std::move(sink), [&done](CacheResult<void> r) { done.set_value(std::move(r)); });
    return outcome.get();
}

std::shared_ptr<HttpClient> make_client(HttpLimits limits = {}) {
    auto client = HttpClient::create(limits);
    EXPECT_TRUE(client.has_value());
    return *client;
}

TEST(HttpClient, DeliversA2xxBodyAndFollowsRedirects) {
    FixtureHost host;
    host.set("/a", Reply::ok("hello"));
    host.set("/moved", Reply::redirect(302, host.url("/a")));
    host.set("/empty", Reply::ok(""));
    const auto client = make_client();
    for (const char* path : {"/a", "/moved"}) {
        auto sink = std::make_shared<RecordingSink>();
        const auto result = fetch_now(*client, host.url(path), sink);
        ASSERT_TRUE(result.has_value()) << result.error().display();
        EXPECT_EQ(sink->body, "hello") << path;
        // One begin also for /moved: the 302 answer on the way must not open the sink, only the
        // final 200 does.
        EXPECT_EQ(sink->begins, 1);
        EXPECT_EQ(sink->finishes, 1);
    }
    auto empty = std::make_shared<RecordingSink>();
    ASSERT_TRUE(fetch_now(*client, host.url("/empty"), empty).has_value());
    EXPECT_EQ(empty->begins, 1) << "an empty 2xx body still begins the sink";
}

TEST(HttpClient, FailsWithoutTouchingTheSinkOnAFinalStatusOutside2xx) {
    FixtureHost host;
    host.set("/gone", Reply::status(404));
    host.set("/err", Reply::status(500));
    // 304 and 300 lie in the redirect range but are final here, so they must come back as status
    // errors like 404 and 500, not as redirects or successes.
    host.set("/same", Reply::status(304));
    host.set("/choices", Reply::status(300));
    const auto client = make_client();
    for (const auto& [path, status] : std::vector<std::pair<std::string, long>>{
             {"/gone", 404}, {"/err", 500}, {"/same", 304}, {"/choices", 300}}) {
        auto sink = std::make_shared<RecordingSink>();
        const auto result = fetch_now(*client, host.url(path), sink);
        ASSERT_FALSE(result.has_value()) << path;
        // Stops the test before the lines below dereference the pointer.
        ASSERT_NE(result.error().http(), nullptr);
        EXPECT_EQ(result.error().http()->kind, HttpError::Kind::Status);
        EXPECT_EQ(result.error().http()->status, status);
        EXPECT_THAT(result.error().display(), HasSubstr(std::to_string(status)));
        EXPECT_THAT(result.error().display(), HasSubstr(host.url(path)));
        EXPECT_EQ(sink->begins, 0) << path;
    }
}

TEST(HttpClient, RefusesOtherProtocolsAndEndlessRedirects) {
    FixtureHost host;
    host.set("/ftp", Reply::redirect(301, "ftp://127.0.0.1/x"));
    host.set("/file", Reply::redirect(301, "file:///etc/passwd"));
    host.set("/loop", Reply::redirect(302, "/loop"));
    const auto client = make_client();
    for (const char* path : {"/ftp", "/file", "/loop"}) {
        auto sink = std::make_shared<RecordingSink>();
        const auto result = fetch_now(*client, host.url(path), sink);
        ASSERT_FALSE(result.has_value()) << path;
        // The redirects themselves were answered over HTTP, yet the error is of kind Request, not
        // Status: the 301 or 302 is not reported as the outcome.
        EXPECT_EQ(result.error().http()->kind, HttpError::Kind::Request) << path;
        EXPECT_EQ(sink->begins, 0);
    }
    // The path redirects to itself, so each followed redirect is one more hit on it: 1 + 10 = 11.
    EXPECT_EQ(host.hits("/loop"), 11) << "the first request and at most 10 redirects";
    // Asked for directly instead of through a redirect. Only the failure is checked here, not its
    // kind.
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/hostname", "not a url"}) {
        EXPECT_FALSE(fetch_now(*client, url, std::make_shared<RecordingSink>()).has_value()) << url;
    }
}

TEST(HttpClient, ABodyThatBreaksOffIsABodyError) {
    FixtureHost host;
    host.set("/broken", Reply::broken(std::string(10000, 'x'), 100));
    const auto client = make_client();
    auto sink = std::make_shared<RecordingSink>();
    const auto result = fetch_now(*client, host.url("/broken"), sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().http()->kind, HttpError::Kind::Body);
    EXPECT_THAT(result.error().display(), StartsWith("Failed to read the response body from " + host.url("/broken")));
    // The sink may already have been given part of the body, so finish is the one sign that a body
    // is complete; bytes written without it must not be used as a whole.
    EXPECT_EQ(sink->finishes, 0);
}

TEST(HttpClient, AStalledBodyIsAbortedByTheSpeedLimit) {
    FixtureHost host;
    host.set("/stall", Reply::stalled(std::string(1000, 'x'), 10));
    HttpLimits limits;
    limits.low_speed_time = std::chrono::seconds(1);  // the shortest the transfer library allows
    limits.low_speed_bytes = 1000;
    const auto client = make_client(limits);
    const auto result = fetch_now(*client, host.url("/stall"), std::make_shared<RecordingSink>());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().http()->kind, HttpError::Kind::Body);
}

TEST(HttpClient, ConnectionFailureIsARequestError) {
    std::string url;
    {
        // The host lives only inside this block. Its address is kept, but by the time of the
        // request the host is gone and the connection has nobody to answer it.
        FixtureHost closed;
        url = closed.url("/x");
    }
    const auto client = make_client();
    const auto result = fetch_now(*client, url, std::make_shared<RecordingSink>());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().http()->kind, HttpError::Kind::Request);
    EXPECT_THAT(result.error().display(), StartsWith("Request to " + url + " failed: "));
}

TEST(HttpClient, StringSinkCapsTheBody) {
    FixtureHost host;
    // 101 and 100 bytes against a cap of 100 check both sides of the edge: the cap itself is still
    // allowed, one byte more is not.
    host.set("/big", Reply::ok(std::string(101, 'x')));
    host.set("/fits", Reply::ok(std::string(100, 'x')));
    const auto client = make_client();
    auto big = std::make_shared<StringSink>(host.url("/big"), 100);
    // The limit belongs to the sink, not to the client: the error the sink returns ends the
    // transfer and arrives as the result of get.
    const auto refused = fetch_now(*client, host.url("/big"), big);
    ASSERT_FALSE(refused.has_value());
    EXPECT_THAT(refused.error().display(), HasSubstr("exceeds 100 bytes"));
    auto fits = std::make_shared<StringSink>(host.url("/fits"), 100);
    ASSERT_TRUE(fetch_now(*client, host.url("/fits"), fits).has_value());
    EXPECT_EQ(fits->take().size(), 100u);
}

TEST(HttpClient, RunsManyTransfersAtOnce) {
    FixtureHost host;
    host.set("/stall", Reply::stalled("abcdef", 3));
    host.set("/fast", Reply::ok("quick"));
    HttpLimits limits;
    limits.low_speed_time = std::chrono::seconds(1);
    limits.low_speed_bytes = 1000;
    const auto client = make_client(limits);
    // A stalled transfer does not hold up the others on the same client.
    std::promise<CacheResult<void>> stalled;
    auto stalled_outcome = stalled.get_future();
    client->get(host.url("/stall"), std::make_shared<RecordingSink>(),
                [&](CacheResult<void> r) { stalled.set_value(std::move(r)); });
    // The fast fetches run one after another, each of them beside the stalled transfer that was
    // started first.
    for (int i = 0; i < 8; ++i) {
        auto sink = std::make_shared<RecordingSink>();
        ASSERT_TRUE(fetch_now(*client, host.url("/fast"), sink).has_value());
        EXPECT_EQ(sink->body, "quick");
    }
    // A wait of zero only looks at the state: the stalled transfer must still be pending, so all
    // eight fetches have to be done before the one-second speed limit ends it. The get that
    // follows waits for that end, which the completion needs because it refers to the local
    // promise.
    EXPECT_EQ(stalled_outcome.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_FALSE(stalled_outcome.get().has_value());
}

TEST(HttpClientEnd, DestroyingTheClientEndsTransfersInFlight) {
    FixtureHost host;
    host.set("/silent", Reply::silent());
    host.set("/stalled", Reply::stalled(std::string(5000, 'x'), 1000));
    HttpLimits limits;
    limits.low_speed_time = std::chrono::hours(1);  // nothing but the client's end ends these transfers
    auto client = make_client(limits);
    std::promise<CacheResult<void>> unanswered, half;
    auto unanswered_outcome = unanswered.get_future();
    auto half_outcome = half.get_future();
    client->get(host.url("/silent"), std::make_shared<RecordingSink>(),
                [&](CacheResult<void> r) { unanswered.set_value(std::move(r)); });
    auto sink = std::make_shared<RecordingSink>();
    auto begun = sink->begun();
    client->get(host.url("/stalled"), sink, [&](CacheResult<void> r) { half.set_value(std::move(r)); });
    // Both waits come before the reset so that one transfer is still without an answer and the
    // other is in the middle of its body. Without them the client could end before either request
    // had gone out.
    host.await_hits("/silent", 1);
    begun.wait();
    // The test holds the only shared_ptr, so this destroys the client. Each completion must still
    // be called, with an error; the get calls below would otherwise wait forever.
    client.reset();
    for (auto* outcome : {&unanswered_outcome, &half_outcome}) {
        const auto result = outcome->get();
        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error().display(), HasSubstr("the HTTP client has shut down"));
    }
    EXPECT_EQ(sink->finishes, 0) << "a body cut off by the end is never finished";
}

// Says when the thread that armed it has ended: a thread's thread_local objects go after its function has
// returned.
struct ThreadEnd {
    // Null on threads that nobody armed, which then end without signalling.
    std::promise<void>* ended = nullptr;
    ~ThreadEnd() {
        if (ended) ended->set_value();
    }
};
thread_local ThreadEnd thread_end;

// The client's last owner, held by one of its completions: lets go of the client on the client's own thread.
struct LastOwner {
    explicit LastOwner(std::shared_ptr<HttpClient> owned, std::promise<void>& thread_ended)
        : client(std::move(owned)), ended(&thread_ended) {}
    // Moving empties the source's shared_ptr, so the destructor of a moved-from object returns
    // early and only the final holder lets go. Declaring this also rules out copies, which makes
    // the completion holding it move-only.
    LastOwner(LastOwner&&) = default;
    ~LastOwner() {
        if (!client) return;
        // Arms the object of the thread that runs this destructor, so it must be the completion's
        // thread that destroys the owner.
        thread_end.ended = ended;
        client.reset();
    }
    std::shared_ptr<HttpClient> client;
    std::promise<void>* ended;
};

TEST(HttpClientEnd, TheLastOwnerMayLetGoInACompletion) {
    FixtureHost host;
    host.set("/a", Reply::ok("hello"));
    host.set("/stalled", Reply::stalled(std::string(5000, 'x'), 1000));
    std::promise<void> thread_ended;
    auto ended = thread_ended.get_future();
    std::promise<CacheResult<void>> other;
    auto other_outcome = other.get_future();
    {
        auto client = make_client();
        auto sink = std::make_shared<RecordingSink>();
        auto begun = sink->begun();
        client->get(host.url("/stalled"), sink, [&](CacheResult<void> r) { other.set_value(std::move(r)); });
        begun.wait();
        // The pointer is empty once it has moved into the completion, so the call goes through a
        // reference taken before; the completion keeps the object alive from then on.
        HttpClient& held = *client;
        held.get(host.url("/a"), std::make_shared<RecordingSink>(),
                 [owner = LastOwner(std::move(client), thread_ended)](CacheResult<void>) {});
    }
    // Returns only if the client's thread ends although the client was destroyed on that very
    // thread, where waiting for itself would never finish.
    ended.wait();
    const auto cut = other_outcome.get();
    ASSERT_FALSE(cut.has_value()) << "a transfer still running when the client ends fails";
    EXPECT_THAT(cut.error().display(), HasSubstr("the HTTP client has shut down"));
}

}  // namespace
}  // namespace window_manager_plugin::app_cache
