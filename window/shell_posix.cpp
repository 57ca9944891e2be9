// SPDX-FileCopyrightText: 2026 Bytelinde Software
// SPDX-License-Identifier: MIT

#include "conversion/ansi_code_page.h"
#include "window/shell_system.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace window::shell {

namespace {

    constexpr std::intptr_t started = 42;
    constexpr std::intptr_t fileNotFound = 2;
    constexpr std::intptr_t noAssociation = 31;
    constexpr std::intptr_t invalidData = 13;
    // What the watcher reports where it has no exit status of the opener.
    constexpr unsigned char noStatus = 255;

    QString fromAnsi(const char *text)
    {
        const std::u16string unicode = conversion::fromAnsi(text ? std::string_view(text) : "");
        return QString::fromStdU16String(unicode);
    }

    bool isOpen(const char *operation)
    {
        return !operation
            || fromAnsi(operation).compare(QStringLiteral("open"), Qt::CaseInsensitive) == 0;
    }

    template <typename Call>
    auto retried(Call call)
    {
        decltype(call()) result;
        do {
            result = call();
        } while (result < 0 && errno == EINTR);
        return result;
    }

    // The watcher, a grandchild of ours that init has taken over: it runs the opener, waits for
    // it and writes its exit status into the pipe, one byte. Between fork and exec only calls
    // that are safe after a fork in a program with threads.
    [[noreturn]] void runWatcher(
        int pipe, const char *program, char *const arguments[], const char *directory) noexcept
    {
        const pid_t opener = ::fork();
        if (opener == 0) {
            if (*directory && ::chdir(directory) != 0)
                ::_exit(127);
            ::execve(program, arguments, environ);
            ::_exit(127);
        }
        unsigned char status = noStatus;
        int waited = 0;
        if (opener > 0 && retried([&] { return ::waitpid(opener, &waited, 0); }) == opener
            && WIFEXITED(waited))
            status = static_cast<unsigned char>(WEXITSTATUS(waited));
        (void)retried([&] { return ::write(pipe, &status, 1); });
        ::_exit(0);
    }

    // Reads the watcher's byte when it comes, in the event loop, and reports a failure.
    void watch(int pipe, const LateFailure &lateFailure)
    {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application || !lateFailure) {
            ::close(pipe);
            return;
        }
        auto *notifier = new QSocketNotifier(pipe, QSocketNotifier::Read, application);
        QObject::connect(
            notifier, &QSocketNotifier::activated, notifier, [notifier, pipe, lateFailure] {
                unsigned char status = 0;
                const ssize_t read = retried([&] { return ::read(pipe, &status, 1); });
                if (read < 0 && errno == EAGAIN)
                    return;
                notifier->setEnabled(false);
                notifier->deleteLater();
                ::close(pipe);
                // Without a byte the watcher was killed, and nothing is known of the opener.
                if (read == 1 && status != 0 && status != noStatus) {
                    try {
                        lateFailure();
                    } catch (...) {
                    }
                }
            });
    }

    std::intptr_t openWithDesktop(const char *lpOperation, const char *lpFile,
        const char *lpDirectory, const LateFailure &lateFailure)
    {
        if (!isOpen(lpOperation))
            return noAssociation;
        if (!lpFile)
            return fileNotFound;
        // xdg-open would take such an address for one of its options.
        if (lpFile[0] == '-')
            return invalidData;
        // Everything the children need is made before they are forked.
        QByteArray program =
            QFile::encodeName(QStandardPaths::findExecutable(QStringLiteral("xdg-open")));
        if (program.isEmpty())
            return fileNotFound;
        QByteArray address = fromAnsi(lpFile).toUtf8();
        const QByteArray directory = QFile::encodeName(fromAnsi(lpDirectory));
        char *const arguments[] = { program.data(), address.data(), nullptr };
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return fileNotFound;
        (void)::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
        // The first child forks the watcher and ends at once, so that we reap it here and no
        // child of ours is left behind, however long the opener takes.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipe[0]);
            const pid_t watcher = ::fork();
            if (watcher == 0)
                runWatcher(pipe[1], program.constData(), arguments, directory.constData());
            ::_exit(watcher > 0 ? 0 : 1);
        }
        ::close(pipe[1]);
        int waited = 0;
        if (child < 0 || retried([&] { return ::waitpid(child, &waited, 0); }) != child
            || !WIFEXITED(waited) || WEXITSTATUS(waited) != 0) {
            ::close(pipe[0]);
            return fileNotFound;
        }
        watch(pipe[0], lateFailure);
        return started;
    }

} // namespace

std::intptr_t system::open(std::int32_t, const char *lpOperation, const char *lpFile, const char *,
    const char *lpDirectory, int, const LateFailure &lateFailure) noexcept
{
    try {
        return openWithDesktop(lpOperation, lpFile, lpDirectory, lateFailure);
    } catch (...) {
        return fileNotFound;
    }
}

} // namespace window::shell
