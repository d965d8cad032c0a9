/*
 * Times plain ways of moving the same bytes: one file over a loopback TCP connection, tar piped
 * through such a connection, and a local rsync. Each socket test accepts and writes on a receiver
 * thread while the calling thread dials and sends. The sender shuts down its write side so that
 * the receiver's read sees end of input. The clock stops only after the receiver thread is joined,
 * so the time covers the final write. relay and writeAll move the data in 1 MiB reads, and spawn
 * runs a child program with its stdin or stdout optionally redirected.
 */
#include "baselines.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "loopback.h"

namespace plimo::bench {

namespace {

constexpr size_t kBuffer = 1u << 20;

// Loops because a write may take fewer bytes than asked. Any return of zero or less ends the loop
// with false.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies everything from `from` to `to` until end of input.
void relay(int from, int to) {
    std::vector<char> buf(kBuffer);
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        // A read of 0 (end of input) and a read error both end the relay, so the caller cannot
        // tell them apart.
        if (n <= 0 || !writeAll(to, buf.data(), static_cast<size_t>(n))) {
            return;
        }
    }
}

// A descriptor of -1 leaves that stream as inherited. dup2 gives the new descriptor no
// close-on-exec flag, so it survives execvp while the O_CLOEXEC pipe ends close. A child whose
// exec fails exits with 127. The parent gets the pid, or -1 if fork failed.
pid_t spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (stdinFd >= 0) {
            ::dup2(stdinFd, STDIN_FILENO);
        }
        if (stdoutFd >= 0) {
            ::dup2(stdoutFd, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

}  // namespace

// The clock starts before the receiver thread is created, so accepting and dialling are part of
// the time.
double rawTcpCopySeconds(const std::string& source, const std::string& target, bool synced) {
    Loopback loop;
    auto start = std::chrono::steady_clock::now();
    std::thread receiver([&] {
        int conn = ::accept4(loop.listener, nullptr, nullptr, SOCK_CLOEXEC);
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        relay(conn, out);
        // fdatasync flushes the file's data, and fsync on the folder makes its new entry durable.
        if (synced) {
            ::fdatasync(out);
            const std::string folder = std::filesystem::path(target).parent_path().string();
            const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        ::close(out);
        ::close(conn);
    });
    int sock = loop.dial();
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    relay(in, sock);
    ::close(in);
    ::shutdown(sock, SHUT_WR);
    receiver.join();
    ::close(sock);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double tarThroughSocketSeconds(const std::string& sourceDir, const std::string& targetDir) {
    Loopback loop;
    auto start = std::chrono::steady_clock::now();
    std::thread receiver([&] {
        int conn = ::accept4(loop.listener, nullptr, nullptr, SOCK_CLOEXEC);
        int pipeFds[2];
        ::pipe2(pipeFds, O_CLOEXEC);
        pid_t tar = spawn({"tar", "-x", "-f", "-", "-C", targetDir}, pipeFds[0], -1);
        ::close(pipeFds[0]);
        relay(conn, pipeFds[1]);
        ::close(pipeFds[1]);
        ::close(conn);
        ::waitpid(tar, nullptr, 0);
    });
    int sock = loop.dial();
    int pipeFds[2];
    ::pipe2(pipeFds, O_CLOEXEC);
    pid_t tar = spawn({"tar", "-c", "-f", "-", "-C", sourceDir, "."}, -1, pipeFds[1]);
    ::close(pipeFds[1]);
    relay(pipeFds[0], sock);
    ::close(pipeFds[0]);
    ::shutdown(sock, SHUT_WR);
    ::waitpid(tar, nullptr, 0);
    // Both tar processes are reaped before the join, so the time includes the whole extraction.
    receiver.join();
    ::close(sock);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double rsyncSeconds(const std::string& sourceDir, const std::string& targetDir) {
    auto start = std::chrono::steady_clock::now();
    // The trailing slashes make rsync copy the contents of sourceDir into targetDir, not the
    // folder itself.
    pid_t rsync = spawn({"rsync", "-a", sourceDir + "/", targetDir + "/"}, -1, -1);
    int status = 0;
    // A failed fork, a failed wait, a death by signal or any nonzero exit throws. This includes
    // the 127 that spawn returns when exec fails.
    if (rsync < 0 || ::waitpid(rsync, &status, 0) != rsync || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error("rsync -a failed");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace plimo::bench
