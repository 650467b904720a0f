#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kavuro::fuzz {

// The fuzzer's bytes as `count` texts: parts separated by 0xFF, a byte no
// UTF-8 text holds, so a seed file reads as its lines of text. Missing parts
// are empty, extra bytes stay in the last part.
inline QStringList texts(const std::uint8_t* data, std::size_t size, int count)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList parts;
    qsizetype from = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype end = i + 1 < count ? bytes.indexOf(char(0xFF), from) : -1;
        if (from > bytes.size()) {
            parts << QString();
            continue;
        }
        const qsizetype stop = end < 0 ? bytes.size() : end;
        parts << QString::fromUtf8(bytes.mid(from, stop - from));
        from = end < 0 ? bytes.size() + 1 : end + 1;
    }
    return parts;
}

// Stops the run with the input kept by libFuzzer: the property broke.
[[noreturn]] inline void fail(const char* what, const QByteArray& detail = {})
{
    std::fprintf(stderr, "FALLO: %s\n%s\n", what, detail.left(2000).constData());
    std::abort();
}

inline void check(bool ok, const char* what, const QByteArray& detail = {})
{
    if (!ok)
        fail(what, detail);
}

} // namespace kavuro::fuzz
