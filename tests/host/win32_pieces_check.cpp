// The host's Win32 pieces, cross-compiled with mingw-w64 together with the executable's resources and run under
// wine by win32_host_tests. Prints "ok NAME" or "FAIL NAME: detail" for each check; "console" as the only
// argument runs the console attach instead.

#include "host/win32/arguments.h"
#include "host/win32/console.h"
#include "host/win32/geometry.h"
#include "host/win32/title_bar.h"
#include "host/win32/title_bar_hook.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace qm::host::win32;

// Counts failed checks; wmain turns it into the exit code.
int failures = 0;

// Prints one result line per check; the detail only appears on failure.
void check(const char *name, bool passed, const std::string &detail = {}) {
    if (passed) {
        std::printf("ok %s\n", name);
    } else {
        ++failures;
        std::printf("FAIL %s: %s\n", name, detail.c_str());
    }
}

// Brackets each item so empty strings and surrounding spaces stay visible, e.g. {"ok", ""} prints
// as [ok][].
std::string joined(const std::vector<std::string> &list) {
    std::string out;
    for (const auto &item : list)
        out += "[" + item + "]";
    return out;
}

void arguments() {
    struct Case {
        const char *name;
        const wchar_t *commandLine;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"arguments-program-dropped", L"\"C:\\Program Files\\q.exe\"", {}},
        {"arguments-minimized", L"\"C:\\Program Files\\q.exe\" --minimized", {"--minimized"}},
        {"arguments-non-ascii",
         L"q.exe caf\u00e9 \"\u0628\u0631\u064a\u062f \u0643\u0648\u064a\u0644\u0645\u0627\u0631\" \U0001F600",
         {"caf\xc3\xa9", "\xd8\xa8\xd8\xb1\xd9\x8a\xd8\xaf \xd9\x83\xd9\x88\xd9\x8a\xd9\x84\xd9\x85\xd8\xa7\xd8\xb1",
          "\xf0\x9f\x98\x80"}},
        {"arguments-quotes", L"q.exe \"a \\\"b\\\" c\" d\\\\e", {"a \"b\" c", "d\\\\e"}},
        {"arguments-unpaired-surrogate-empty", L"q.exe ok \xD800x", {"ok", ""}},
        // The mail-program registration's command, "exe" "%1", with the link the system put in.
        {"arguments-mailto-link",
         L"\"C:\\Program Files\\Quillmar Mail\\quillmar_mail.exe\" \"mailto:a@x.org?subject=Hi there&body=%0D%0A\"",
         {"mailto:a@x.org?subject=Hi there&body=%0D%0A"}},
    };
    for (const auto &c : cases) {
        const auto actual = utf8Arguments(c.commandLine);
        check(c.name, actual == c.expected, joined(actual) + " instead of " + joined(c.expected));
    }
}

void theme() {
    const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    // Deleting the value first lets the check see the "absent" case, in which appsUseLightTheme
    // must return no value.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    check("theme-absent", !appsUseLightTheme().has_value());
    for (DWORD value : {DWORD(0), DWORD(1)}) {
        RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &value, sizeof(value));
        const auto light = appsUseLightTheme();
        check(value == 0 ? "theme-dark" : "theme-light", light.has_value() && *light == (value != 0));
    }
    check("colour-change-immersive", isColourChange(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(L"ImmersiveColorSet")));
    check("colour-change-dwm", isColourChange(WM_DWMCOLORIZATIONCOLORCHANGED, 0));
    // Only the ImmersiveColorSet setting counts; another setting name or a null lParam must not.
    check("colour-change-other-setting",
          !isColourChange(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(L"intl")) && !isColourChange(WM_SETTINGCHANGE, 0));

    // Every window of the thread with a title bar is themed from its creation on; child windows are not.
    check("hook-installed", themeTitleBarsOfThisThread());
    HWND top = CreateWindowExW(0, L"STATIC", L"Quillmar Mail", WS_OVERLAPPEDWINDOW, 10, 10, 100, 100, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    HWND child =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, top, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Only the top-level window, which has a title bar, may be counted as themed; the detail names
    // a missing window or a child creation error.
    check("hook-title-bars-only", top && child && themedWindowCount() == 1,
          "themed " + std::to_string(themedWindowCount()) + (top ? "" : ", no window") +
              (child ? "" : ", no child (error " + std::to_string(GetLastError()) + ")"));
    // The colour-change message reaches the subclass without harm.
    SendMessageW(top, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    // Destroying the parent destroys its child window too.
    DestroyWindow(top);
}

std::wstring versionString(const std::vector<char> &data, const wchar_t *name) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    wchar_t *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void **>(&value), &length) || !value)
        return {};
    // VerQueryValueW gives the length in characters; wcsnlen keeps the copy within it.
    return std::wstring(value, wcsnlen(value, length));
}

void resources() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    std::vector<char> data(size);
    // A size of zero means no version resource, and the early return below skips the checks that
    // need it.
    check("version-resource", size > 0 && GetFileVersionInfoW(self, 0, size, data.data()));
    if (size == 0)
        return;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length);
    check("version-numeric", fixed && fixed->dwFileVersionMS == 0x00000007 && fixed->dwFileVersionLS == 0x0005000E &&
                                 fixed->dwProductVersionMS == 0x00000007 && fixed->dwProductVersionLS == 0x0005000E);
    const struct {
        const char *name;
        const wchar_t *key;
        const wchar_t *expected;
    } strings[] = {
        {"version-product-version", L"ProductVersion", L"0.7.5+14"},
        {"version-file-version", L"FileVersion", L"0.7.5+14"},
        {"version-product-name", L"ProductName", L"Quillmar Mail"},
        {"version-description", L"FileDescription", L"Quillmar Mail"},
        {"version-internal-name", L"InternalName", L"quillmar_mail"},
        {"version-file-name", L"OriginalFilename", L"quillmar_mail.exe"},
    };
    for (const auto &s : strings)
        check(s.name, versionString(data, s.key) == s.expected);

    check("icon-101", LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0) != nullptr);
    HRSRC manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    std::string text;
    if (manifest) {
        const char *bytes = static_cast<const char *>(LockResource(LoadResource(nullptr, manifest)));
        // The manifest bytes are copied into a string so the searches below stay within the
        // resource's size.
        text.assign(bytes, SizeofResource(nullptr, manifest));
    }
    check("manifest", text.find("asInvoker") != std::string::npos && text.find("PerMonitorV2") != std::string::npos &&
                          text.find("8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a") != std::string::npos);
}

void geometry() {
    // At 144 DPI the scaled origin must be 15,15 and the size 1920 by 1080.
    const RECT at150 = scaledRect(initialOrigin, initialSize, 144);
    check("geometry-scaled",
          at150.left == 15 && at150.top == 15 && at150.right == 15 + 1920 && at150.bottom == 15 + 1080);
    const UINT dpi = dpiNear(initialOrigin);
    const RECT initial = initialWindowRect();
    const RECT expected = scaledRect(initialOrigin, initialSize, dpi);
    // The initial window must equal the fixed rectangle scaled for whatever DPI the monitor at
    // that origin reports.
    check("geometry-initial", dpi >= 96 && EqualRect(&initial, &expected), "dpi " + std::to_string(dpi));
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    // The console mode prints only the outcome of attachConsole and skips all other checks.
    if (argc == 2 && std::wstring(argv[1]) == L"console") {
        const ConsoleOutcome outcome = attachConsole();
        std::printf("console %s\n", outcome == ConsoleOutcome::attached  ? "attached"
                                    : outcome == ConsoleOutcome::created ? "created"
                                                                         : "none");
        // Flushed explicitly so the line reaches the reading process before the program exits.
        std::fflush(stdout);
        return 0;
    }
    arguments();
    theme();
    resources();
    geometry();
    std::printf("%d failed\n", failures);
    // Exit status 1 when any check failed, 0 otherwise.
    return failures == 0 ? 0 : 1;
}
