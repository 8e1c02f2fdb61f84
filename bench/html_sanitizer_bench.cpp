// The mail sanitizer on a newsletter of tables, images, inline styles and tracked links, at 0.5, 1, 2 and
// 4 MB (linear in size is the point), plus the whole preparation the reading pane runs (sanitize, prepare,
// page). Figures are bytes of HTML per second.

#include "app/display/email_html.h"
#include "app/display/html_sanitizer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qm::app::display;

QString newsletter(qsizetype size) {
    QString html = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\"><html><head><meta charset=\"utf-8\">"
        "<title>Weekly</title><style>td{padding:4px}.x{color:#333}@media (max-width:600px){.w{width:100%}}</style>"
        "</head><body style=\"margin:0;background:#f4f4f4\">");
    int i = 0;
    while (html.size() < size) {
        ++i;
        html += QStringLiteral(
                    "<table class=\"w\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" "
                    "align=\"center\"><tr><td class=\"x\" style=\"font-family:Arial;font-size:14px;color:#333;"
                    "padding:10px 20px\"><a href=\"https://shop.example.com/item/%1?utm_source=news&amp;utm_medium="
                    "email\" style=\"color:#06c;text-decoration:none\"><img src=\"https://img.example.com/p/%1.jpg\" "
                    "width=\"120\" height=\"120\" alt=\"Item %1\" style=\"display:block;border:0\"></a></td><td><h3 "
                    "style=\"margin:0\">Offer number %1 &mdash; only today</h3><p>Lorem ipsum dolor sit amet, "
                    "consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore.</p><!-- row %1 --></td>"
                    "</tr></table>\n")
                    .arg(i);
    }
    return html + QStringLiteral("<img src=\"https://t.example.com/open.gif\" width=1 height=1></body></html>");
}

void BM_Sanitize(benchmark::State &state) {
    const QString html = newsletter(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(sanitizeMailHtml(html));
    }
    state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_Sanitize)
    ->Arg(512 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(2 * 1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond);

// What opening a 2 MB newsletter costs before the renderer gets it.
void BM_MailPage(benchmark::State &state) {
    const QString html = newsletter(2 * 1024 * 1024);
    for (auto _ : state) {
        SanitizedHtml mail = sanitizeMailHtml(html);
        mail.body = prepareEmailHtml(mail.body);
        benchmark::DoNotOptimize(mailPageHtml(mail, false, QStringLiteral("body{margin:0}")).toUtf8());
    }
    state.SetBytesProcessed(state.iterations() * html.size());
}
BENCHMARK(BM_MailPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
