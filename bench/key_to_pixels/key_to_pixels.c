/* Key-to-pixels latency of a terminal under an X server: the time from a key press injected
 * with XTest to the first change of the terminal window's pixels (an XDamage report), which is
 * the echo of the key. Started with the terminal's command line; it finds the terminal's window
 * (the first new top-level window that is mapped), gives it the focus, waits for it to settle,
 * then types `--keys` letters one at a time, each once the window has been quiet for a while.
 *
 *   key_to_pixels [--keys N] [--settle SECONDS] [--label TEXT] -- COMMAND [ARGS...]
 *
 * Prints one line: label, number of keys, median, 95th percentile and maximum in milliseconds.
 * Built and run by bench/key_to_pixels.sh (see bench/README.md); not part of the normal build. */

#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int damage_event_base;

/* Waits up to `timeout_ms` for a damage report; returns its arrival time, or -1. Other events
 * are dropped. */
static double wait_for_damage(Display *dpy, double timeout_ms)
{
    const double deadline = now_ms() + timeout_ms;
    for (;;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == damage_event_base + XDamageNotify)
                return now_ms();
        }
        const double left = deadline - now_ms();
        if (left <= 0)
            return -1;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(dpy), &fds);
        struct timeval tv = {(time_t)(left / 1000), (suseconds_t)((long)(left * 1000) % 1000000)};
        select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
    }
}

/* Clears the accumulated damage and waits until the window has been quiet for `quiet_ms`. */
static void settle(Display *dpy, Damage damage, double quiet_ms)
{
    for (int i = 0; i < 200; ++i) {
        XDamageSubtract(dpy, damage, None, None);
        XSync(dpy, False);
        if (wait_for_damage(dpy, quiet_ms) < 0)
            return;
    }
}

static Window find_new_window(Display *dpy, Window *before, unsigned nbefore)
{
    Window root_return, parent, *children = NULL;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &children, &n))
        return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        int old = 0;
        for (unsigned k = 0; k < nbefore; ++k)
            old |= before[k] == children[i];
        XWindowAttributes a;
        if (old || !XGetWindowAttributes(dpy, children[i], &a))
            continue;
        if (a.map_state == IsViewable && a.width >= 100 && a.height >= 100 && a.class == InputOutput)
            found = children[i];
    }
    XFree(children);
    return found;
}

static int compare(const void *a, const void *b)
{
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
    int keys = 200;
    double settle_s = 3;
    const char *label = "terminal";
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (!strcmp(argv[i], "--keys") && i + 1 < argc)
            keys = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--settle") && i + 1 < argc)
            settle_s = atof(argv[++i]);
        else if (!strcmp(argv[i], "--label") && i + 1 < argc)
            label = argv[++i];
    }
    if (i >= argc - 1 || keys < 1) {
        fprintf(stderr, "usage: key_to_pixels [--keys N] [--settle S] [--label TEXT] -- COMMAND [ARGS...]\n");
        return 2;
    }
    char **command = argv + i + 1;

    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "no X display\n");
        return 1;
    }
    int error_base, major, minor;
    if (!XDamageQueryExtension(dpy, &damage_event_base, &error_base)
        || !XTestQueryExtension(dpy, &error_base, &error_base, &major, &minor)) {
        fprintf(stderr, "the X server lacks DAMAGE or XTEST\n");
        return 1;
    }

    Window root_return, parent, *before = NULL;
    unsigned nbefore = 0;
    XQueryTree(dpy, DefaultRootWindow(dpy), &root_return, &parent, &before, &nbefore);

    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    Window win = 0;
    for (int tries = 0; tries < 600 && !win; ++tries) {
        usleep(50000);
        win = find_new_window(dpy, before, nbefore);
    }
    XFree(before);
    if (!win) {
        fprintf(stderr, "%s: no window appeared\n", label);
        kill(child, SIGTERM);
        return 1;
    }
    usleep((useconds_t)(settle_s * 1e6));

    XWindowAttributes a;
    XGetWindowAttributes(dpy, win, &a);
    XTestFakeMotionEvent(dpy, -1, a.x + a.width / 2, a.y + a.height / 2, CurrentTime);
    XSetInputFocus(dpy, win, RevertToPointerRoot, CurrentTime);
    Damage damage = XDamageCreate(dpy, win, XDamageReportNonEmpty);
    XSync(dpy, False);

    double *samples = calloc((size_t)keys, sizeof *samples);
    int got = 0, missed = 0;
    for (int k = -5; k < keys; ++k) { /* five warm-up keys */
        settle(dpy, damage, 40);
        const KeyCode code = XKeysymToKeycode(dpy, XK_a + (unsigned)((k + 5) % 26));
        const double t0 = now_ms();
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        XFlush(dpy);
        const double t1 = wait_for_damage(dpy, 1000);
        if (k < 0)
            continue;
        if (t1 < 0)
            ++missed;
        else
            samples[got++] = t1 - t0;
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    if (got == 0) {
        fprintf(stderr, "%s: no key changed the window\n", label);
        return 1;
    }
    qsort(samples, (size_t)got, sizeof *samples, compare);
    const double median = got % 2 ? samples[got / 2] : (samples[got / 2 - 1] + samples[got / 2]) / 2;
    int p95 = (int)(0.95 * got + 0.5) - 1;
    if (p95 < 0)
        p95 = 0;
    printf("%-28s keys %d  median %.2f ms  p95 %.2f ms  max %.2f ms%s\n", label, got, median, samples[p95],
           samples[got - 1], missed ? "  (some keys changed nothing)" : "");
    free(samples);
    XCloseDisplay(dpy);
    return missed ? 3 : 0;
}
