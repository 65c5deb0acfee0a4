// kestrune-askpass: the program OpenSSH runs (SSH_ASKPASS, SSH_ASKPASS_REQUIRE=force) whenever a
// tab's ssh needs an answer. ssh gives the prompt as the only argument and reads the answer from
// our standard output; a non-zero exit means "no answer".
//
// The stored password never passes through here as an argument, a variable or a file: the program
// asks Kestrune over a private socket (KESTRUNE_ASKPASS_SOCKET, with the tab's one-time token
// KESTRUNE_ASKPASS_TOKEN), which hands the password out once, for the first password prompt.
// Every other prompt (a second password prompt after a refusal, a key passphrase, a host-key
// question, a one-time code) is asked on the tab's own terminal, as ssh itself would, without echo
// unless it is a yes/no question.
//
// Plain POSIX, no Qt: ssh may start it several times per login, and it must start at once.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kBrokerTimeoutSeconds = 10;
constexpr size_t kMaxAnswer = 4096;

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const std::string &text)
{
    return writeAll(fd, text.data(), text.size());
}

// Forgets a secret held in a string before the memory is given back.
void wipe(std::string &secret)
{
    volatile char *p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        p[i] = 0;
    secret.clear();
}

// Kestrune's answer for this prompt: "P" followed by the password and a line feed, or "T" (ask
// the terminal). Empty when Kestrune cannot be reached; the terminal is asked then too.
std::string askKestrune(const char *socketPath, const char *token, const std::string &prompt)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(socketPath) >= sizeof address.sun_path)
        return {};
    std::strcpy(address.sun_path, socketPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    timeval timeout{kBrokerTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request = std::string(token) + '\n' + std::to_string(prompt.size()) + '\n' + prompt;
        if (writeAll(fd, request)) {
            char buffer[512];
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0 || reply.size() + size_t(n) > kMaxAnswer)
                    break;
                reply.append(buffer, size_t(n));
            }
            std::memset(buffer, 0, sizeof buffer);
        }
    }
    ::close(fd);
    return reply;
}

// The terminal's settings while echo is off, restored by the signal handler too.
int g_tty = -1;
termios g_saved{};
volatile sig_atomic_t g_echoOff = 0;

void restoreTerminal()
{
    if (g_echoOff) {
        tcsetattr(g_tty, TCSAFLUSH, &g_saved);
        g_echoOff = 0;
    }
}

void onSignal(int sig)
{
    restoreTerminal();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

// A question whose answer is no secret: the host-key question ("… (yes/no/[fingerprint])? ") and
// the confirmations ssh marks with SSH_ASKPASS_PROMPT=confirm.
bool isQuestion(const std::string &prompt)
{
    const char *hint = std::getenv("SSH_ASKPASS_PROMPT");
    return prompt.find("yes/no") != std::string::npos || (hint && std::strcmp(hint, "confirm") == 0);
}

// Asks on the controlling terminal, as ssh's own prompt does; exit status 0 with the answer on
// the standard output, 1 when there is no terminal or the user gave no line (Ctrl-D).
int askTerminal(const std::string &prompt)
{
    g_tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (g_tty < 0)
        return 1;
    const bool echo = isQuestion(prompt);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    // ssh starts its own prompts at the beginning of the line, over anything typed too early.
    writeAll(g_tty, "\r" + prompt);
    if (!echo && tcgetattr(g_tty, &g_saved) == 0) {
        termios quiet = g_saved;
        quiet.c_lflag &= ~tcflag_t(ECHO | ECHONL);
        quiet.c_lflag |= ICANON;
        g_echoOff = 1;
        tcsetattr(g_tty, TCSAFLUSH, &quiet);
    }
    std::string answer;
    bool gotLine = false;
    for (;;) {
        char c;
        const ssize_t n = ::read(g_tty, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n' || c == '\r') {
            gotLine = true;
            break;
        }
        if (answer.size() < kMaxAnswer)
            answer += c;
    }
    const bool hadEchoOff = g_echoOff;
    restoreTerminal();
    if (hadEchoOff)
        writeAll(g_tty, "\n");
    ::close(g_tty);
    if (!gotLine && answer.empty())
        return 1;
    answer += '\n';
    const bool written = writeAll(STDOUT_FILENO, answer);
    wipe(answer);
    return written ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string prompt = argc > 1 ? argv[1] : "Password: ";
    const char *socketPath = std::getenv("KESTRUNE_ASKPASS_SOCKET");
    const char *token = std::getenv("KESTRUNE_ASKPASS_TOKEN");
    if (socketPath && token && *socketPath && *token) {
        std::string reply = askKestrune(socketPath, token, prompt);
        if (reply.size() > 1 && reply[0] == 'P' && reply.back() == '\n') {
            const bool written = writeAll(STDOUT_FILENO, reply.data() + 1, reply.size() - 1);
            wipe(reply);
            return written ? 0 : 1;
        }
        wipe(reply);
    }
    return askTerminal(prompt);
}
