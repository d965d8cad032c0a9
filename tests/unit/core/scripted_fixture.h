// A core with a scripted network, for tests that need peers and transfers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core_harness.h"
#include "requests.h"
#include "scripted_network.h"

namespace plimo::tests {

// Values passed as the direction argument of the PlimoScripted_ functions; the scripted network
// reads 1 as Send and every other value as Receive.
enum Dir : int32_t { kSend = 1, kReceive = 2 };

struct ScriptedNet {
    // Resolves each control function from the loaded core library by its exported name. Each
    // pointer takes the type of the header's declaration, so calls through these members use the
    // declared signatures.
    explicit ScriptedNet(const CoreLibrary& library)
        : peerConnected(library.symbol<decltype(&PlimoScripted_PeerConnected)>(
              "PlimoScripted_PeerConnected")),
          peerDisconnected(library.symbol<decltype(&PlimoScripted_PeerDisconnected)>(
              "PlimoScripted_PeerDisconnected")),
          incomingOffer(library.symbol<decltype(&PlimoScripted_IncomingOffer)>(
              "PlimoScripted_IncomingOffer")),
          state(library.symbol<decltype(&PlimoScripted_State)>("PlimoScripted_State")),
          progress(library.symbol<decltype(&PlimoScripted_Progress)>("PlimoScripted_Progress")),
          directoryCreated(library.symbol<decltype(&PlimoScripted_DirectoryCreated)>(
              "PlimoScripted_DirectoryCreated")),
          fileCompleted(library.symbol<decltype(&PlimoScripted_FileCompleted)>(
              "PlimoScripted_FileCompleted")),
          saved(library.symbol<decltype(&PlimoScripted_Saved)>("PlimoScripted_Saved")),
          fileNamed(library.symbol<decltype(&PlimoScripted_FileNamed)>("PlimoScripted_FileNamed")),
          fileUnnamed(
              library.symbol<decltype(&PlimoScripted_FileUnnamed)>("PlimoScripted_FileUnnamed")),
          clipboard(library.symbol<decltype(&PlimoScripted_Clipboard)>("PlimoScripted_Clipboard")),
          endedTransfer(library.symbol<decltype(&PlimoScripted_EndedTransfer)>(
              "PlimoScripted_EndedTransfer")),
          commandsInto(library.symbol<decltype(&PlimoScripted_Commands)>("PlimoScripted_Commands")),
          failNext(library.symbol<decltype(&PlimoScripted_FailNext)>("PlimoScripted_FailNext")) {}

    // Calls the exported function twice. The first call, with a null buffer, returns the full log
    // length, so the string is sized one byte more to hold the terminator. The second call fills
    // it, and resize drops the terminator. Example: a 12-byte log makes a 13-byte string, which is
    // cut back to 12. If the log grows between the two calls, only the first 12 bytes are kept,
    // because the copy is bounded by the size.
    std::string commands() const {
        std::string text(commandsInto(nullptr, 0) + 1, '\0');
        commandsInto(text.data(), text.size());
        text.resize(text.size() - 1);
        return text;
    }

    decltype(&PlimoScripted_PeerConnected) peerConnected;
    decltype(&PlimoScripted_PeerDisconnected) peerDisconnected;
    decltype(&PlimoScripted_IncomingOffer) incomingOffer;
    decltype(&PlimoScripted_State) state;
    decltype(&PlimoScripted_Progress) progress;
    decltype(&PlimoScripted_DirectoryCreated) directoryCreated;
    decltype(&PlimoScripted_FileCompleted) fileCompleted;
    decltype(&PlimoScripted_Saved) saved;
    decltype(&PlimoScripted_FileNamed) fileNamed;
    decltype(&PlimoScripted_FileUnnamed) fileUnnamed;
    decltype(&PlimoScripted_Clipboard) clipboard;
    decltype(&PlimoScripted_EndedTransfer) endedTransfer;
    // Fills a buffer supplied by the caller; commands() wraps it to return a std::string.
    decltype(&PlimoScripted_Commands) commandsInto;
    decltype(&PlimoScripted_FailNext) failNext;
};

class ScriptedCoreTest : public ::testing::Test {
protected:
    // Defaults that connectPeer uses, so tests that need only one peer can call it with no
    // arguments.
    static constexpr const char* kPeer = "peer-a";
    static constexpr const char* kDevice = "device-a";

    // Each test gets fresh directories. The network is started only after the core has been
    // started on those directories.
    void SetUp() override {
        dirs_ = makeCoreDirs("scripted");
        core_.start(dirs_);
        core_.startNetwork();
    }
    // Removes the whole root, including the src files that writeFile created.
    void TearDown() override { std::filesystem::remove_all(dirs_.root); }

    void connectPeer(const char* peer = kPeer, const char* device = kDevice,
                     const char* name = "Laptop") {
        // The scripted network adds the peer to its connected set before it tells the core, so
        // offers and clipboard sends to this peer succeed from then on.
        net_.peerConnected(peer, device, name, core2app_entity::PLATFORM_WINDOWS);
    }

    // Writes a file of `size` bytes (content derived from the name).
    std::string writeFile(const std::string& relative, size_t size) {
        const auto path = std::filesystem::path(dirs_.root) / "src" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) {
            // Byte i is a letter offset by i plus the name's length, wrapping after 'z'. Example:
            // "x.txt" has length 5, so its bytes begin 'f', 'g', 'h'. Files with names of
            // different lengths therefore get different content.
            out.put(static_cast<char>('a' + (i + relative.size()) % 26));
        }
        return path.string();
    }
    std::string srcPath(const std::string& relative) const {
        return (std::filesystem::path(dirs_.root) / "src" / relative).string();
    }

    core2app::FFIResponse ok(core2app::FFIRequest request) {
        core2app::FFIResponse reply = core_.call(std::move(request));
        // A non-OK reply only records a failed expectation; the reply is still returned and the
        // test goes on.
        EXPECT_EQ(reply.metadata().errcode(), core2app::OK) << errInfo(reply);
        return reply;
    }

    // Waits until an event that matches has arrived.
    core2app::Event awaitEvent(const std::function<bool(const core2app::Event&)>& match) {
        // Waits at most ten seconds. On timeout, the failure is recorded and a default-constructed
        // event is returned, so callers get empty fields rather than an exception.
        auto event = core_.ports().awaitEvent(match, std::chrono::seconds(10));
        EXPECT_TRUE(event.has_value());
        return event.value_or(core2app::Event());
    }
    // Lets every report queued so far be handled: the core runs them in order.
    void settle() { core_.call(req::empty(core2app::FFIRequest::kGetAppSetting)); }

    CoreDirs dirs_;
    // Members are initialized in declaration order, so core_ must stay above net_, whose
    // initializer calls core_.library().
    CoreHarness core_{PLIMO_SCRIPTED_CORE_LIBRARY};
    ScriptedNet net_{core_.library()};
};

}  // namespace plimo::tests
