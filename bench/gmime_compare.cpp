// The open path beside GMime 3 on the same files, one message per process so that peak memory is the
// message's own. Driven by bench/compare-with-gmime, which interleaves runs and prints medians.
//   gmime_compare write DIR     writes the large and hostile messages of the table
//   gmime_compare ours FILE     opens FILE as the client does (texts, every file with its size)
//   gmime_compare gmime FILE    the same work with GMime: both texts converted to UTF-8 with LF line breaks,
//                               every file's name and decoded size
// Each open prints: wall seconds, CPU seconds, peak RSS in KiB, text characters, files.

#include "hostile_messages.h"
#include "services/mailbox/detail_reader.h"

#include <QDir>
#include <QFile>

#include <gmime/gmime.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using namespace qm::bench;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Timer {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    void report(long long chars, long long files) const {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        std::printf("%.4f %.4f %ld %lld %lld\n", elapsed, cpuSeconds() - cpu, peakKib(), chars, files);
    }
};

int writeAll(const QString &dir) {
    QDir().mkpath(dir);
    const auto put = [&](const char *name, const QByteArray &raw) {
        QFile file(dir + u'/' + QLatin1String(name));
        return file.open(QIODevice::WriteOnly) && file.write(raw) == raw.size();
    };
    const bool ok = put("attachments-25k.eml", manyAttachmentsMessage(25'000)) &&
                    put("attachments-50k.eml", manyAttachmentsMessage(50'000)) &&
                    put("attachments-100k.eml", manyAttachmentsMessage(100'000)) &&
                    put("base64-text-50mb.eml", base64TextMessage(50 * kMiB)) &&
                    put("unclosed-boundary-20mb.eml", unclosedBoundaryMessage(20 * kMiB)) &&
                    put("crlf-text-40mib.eml", crlfTextMessage(40 * kMiB)) &&
                    put("base64-attachment-50mb.eml", base64AttachmentMessage(50 * kMiB)) &&
                    put("colonless-header-10mb.eml", colonlessHeaderMessage(10 * kMiB));
    return ok ? 0 : 1;
}

int openOurs(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray raw = file.readAll();
    const Timer timer;
    // Handed over as the client hands over what it fetched.
    const qm::domain::MailDetail detail = qm::services::detailFromMessage(std::move(raw), {});
    long long chars = detail.plainText.value_or(QString()).size() + detail.html.value_or(QString()).size();
    timer.report(chars, detail.attachmentSizes.size());
    return 0;
}

struct GmimeReading {
    GMimeStream *plain = nullptr;
    GMimeStream *html = nullptr;
    long long files = 0;
    long long fileBytes = 0;
};

// The content of a text part in UTF-8 with LF line breaks.
GMimeStream *textOf(GMimePart *part) {
    GMimeStream *out = g_mime_stream_mem_new();
    GMimeStream *filtered = g_mime_stream_filter_new(out);
    const char *charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    if (charset) {
        GMimeFilter *convert = g_mime_filter_charset_new(charset, "utf-8");
        if (convert) {
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), convert);
            g_object_unref(convert);
        }
    }
    GMimeFilter *lineBreaks = g_mime_filter_dos2unix_new(FALSE);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered), lineBreaks);
    g_object_unref(lineBreaks);
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), filtered);
    g_mime_stream_flush(filtered);
    g_object_unref(filtered);
    return out;
}

void walk(GMimeObject *object, GmimeReading &reading) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            walk(g_mime_multipart_get_part(multipart, i), reading);
        }
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) {
            walk(g_mime_message_get_mime_part(inner), reading);
        }
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart *part = GMIME_PART(object);
    GMimeContentType *type = g_mime_object_get_content_type(object);
    const bool named = g_mime_part_get_filename(part) != nullptr;
    if (!named && !g_mime_part_is_attachment(part)) {
        if (!reading.plain && g_mime_content_type_is_type(type, "text", "plain")) {
            reading.plain = textOf(part);
            return;
        }
        if (!reading.html && g_mime_content_type_is_type(type, "text", "html")) {
            reading.html = textOf(part);
            return;
        }
    }
    GMimeStream *counter = g_mime_stream_null_new();
    g_mime_data_wrapper_write_to_stream(g_mime_part_get_content(part), counter);
    ++reading.files;
    reading.fileBytes += GMIME_STREAM_NULL(counter)->written;
    g_object_unref(counter);
}

long long sizeOf(GMimeStream *stream) {
    return stream ? GMIME_STREAM_MEM(stream)->buffer->len : 0;
}

int openGmime(const char *path) {
    gchar *contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path, &contents, &length, nullptr)) {
        return 1;
    }
    g_mime_init();
    const Timer timer;
    GMimeStream *stream = g_mime_stream_mem_new_with_byte_array(g_byte_array_new_take(
        reinterpret_cast<guint8 *>(contents), length));  // the stream owns the bytes, as the client owns raw
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
    GmimeReading reading;
    if (message) {
        walk(g_mime_message_get_mime_part(message), reading);
    }
    timer.report(sizeOf(reading.plain) + sizeOf(reading.html), reading.files);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gmime_compare write DIR | ours FILE | gmime FILE\n");
        return 2;
    }
    const QString argument = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "write") == 0) {
        return writeAll(argument);
    }
    if (std::strcmp(argv[1], "ours") == 0) {
        return openOurs(argument);
    }
    if (std::strcmp(argv[1], "gmime") == 0) {
        return openGmime(argv[2]);
    }
    return 2;
}
