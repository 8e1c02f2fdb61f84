// Memory of the web engine as mail uses it: proportional set size (PSS) of the client and of every process
// the engine starts, before any page and after the first HTML message, read from /proc under a real window
// system (run under Xvfb: DISPLAY=:N). Linux only; prints its figures and exits.

#include "ui/reading/mail_web_engine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>
#include <cstdio>

namespace {

// Both figures are in KiB, as smaps_rollup reports them, and stay zero when the file cannot be
// read.
struct Memory {
    long rssKib = 0;
    long pssKib = 0;
};

// simplified() collapses runs of spaces, so "Pss:     1234 kB" splits into "Pss:", "1234" and
// "kB". A vanished process leaves both fields at zero.
Memory memoryOf(int pid) {
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    Memory memory;
    if (!file.open(QIODevice::ReadOnly)) {
        return memory;
    }
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "Rss:") {
            memory.rssKib = fields[1].toLong();
        } else if (fields.size() >= 2 && fields[0] == "Pss:") {
            memory.pssKib = fields[1].toLong();
        }
    }
    return memory;
}

// Every process below this one.
QList<int> descendants() {
    // Starts from this process and repeats full passes over the /proc list, adding every process
    // whose parent is already in the family, until a pass adds none. This finds grandchildren
    // whatever order /proc lists them in. The entry list is taken once, so processes started
    // during the scan are missed. mid(1) drops this process.
    QList<int> family{int(getpid())};
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (qsizetype known = 0; known != family.size();) {
        known = family.size();
        for (const QString &entry : entries) {
            bool number = false;
            const int pid = entry.toInt(&number);
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!number || family.contains(pid) || !stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            const QByteArray text = stat.readAll();
            // After the last ')' of stat, field 1 is the parent pid.
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            if (family.contains(fields.value(1).toInt())) {
                family.append(pid);
            }
        }
    }
    return family.mid(1);
}

// Prints the client, then each descendant labelled by its last --type= argument, or "?" if it has
// none. Only PSS is summed, since PSS divides shared pages among the processes sharing them and so
// adds up without counting them twice.
void report(const char *moment) {
    const Memory client = memoryOf(int(getpid()));
    long total = client.pssKib;
    std::printf("%s\n  client      RSS %6ld KiB  PSS %6ld KiB\n", moment, client.rssKib, client.pssKib);
    for (const int pid : descendants()) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QByteArray type = "?";
        if (commandLine.open(QIODevice::ReadOnly)) {
            // cmdline separates arguments with NUL bytes, so splitting on '\0' yields them one by
            // one; a later --type= replaces an earlier one.
            for (const QByteArray &argument : commandLine.readAll().split('\0')) {
                if (argument.startsWith("--type=")) {
                    type = argument.mid(7);
                }
            }
        }
        const Memory child = memoryOf(pid);
        std::printf("  %-11s RSS %6ld KiB  PSS %6ld KiB\n", type.constData(), child.rssKib, child.pssKib);
        total += child.pssKib;
    }
    std::printf("  all         PSS %6ld KiB\n", total);
    std::fflush(stdout);
}

// A newsletter-like page: a long table of styled rows with links.
QByteArray newsletter() {
    QByteArray html = "<html><body><table>";
    // Each row is about 133 bytes, so 300 rows make a page of about 40 KB.
    for (int i = 0; i < 300; ++i) {
        html += "<tr><td style=\"font:14px sans-serif;color:#333\">Row " + QByteArray::number(i) +
                " with <b>bold</b> text and a <a href=\"https://example.com/\">link</a></td></tr>";
    }
    return html + "</table></body></html>";
}

}  // namespace

int main(int argc, char **argv) {
    qm::ui::reading::prepareMailWebEngine();
    QApplication app(argc, argv);
    QWebEngineView *view = nullptr;
    // The first report runs one second after the event loop starts, before any view exists; the
    // view and page are created only after it.
    QTimer::singleShot(1000, &app, [&view] {
        report("before any page");
        view = new QWebEngineView;
        // The page is parented to the view, so deleting the view at exit frees it too; it uses the
        // mail profile, not the default one.
        auto *page = new QWebEnginePage(qm::ui::reading::mailProfile(), view);
        view->setPage(page);
        view->resize(800, 600);
        view->show();
        // The second report waits 3 s after loading finishes, then quits; exec returns and main
        // deletes the view.
        QObject::connect(page, &QWebEnginePage::loadFinished, view, [](bool) {
            // Painted and settled.
            QTimer::singleShot(3000, qApp, [] {
                report("after the first HTML message");
                QApplication::quit();
            });
        });
        qm::ui::reading::MailPageContent content;
        content.html = newsletter();
        // add registers the content with MailPages and returns the address the page then loads.
        page->load(qm::ui::reading::MailPages::instance().add(std::move(content)));
    });
    const int status = app.exec();
    delete view;
    return status;
}
