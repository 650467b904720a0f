/*
 * Gathers closely timed characters into a run and returns that run at Enter only when it came as a
 * reader's burst.
 */
#include "ReaderBurst.h"

namespace kavuro {

void ReaderBurst::typed(const QString& text, std::optional<qint64> atMs)
{
    if (!atMs) {
        m_run.clear();
        return;
    }
    // A pause: whatever came before was typed by hand.
    if (!m_run.isEmpty() && *atMs - m_last > kMaxGapMs)
        m_run.clear();
    m_run += text;
    m_last = *atMs;
}

std::optional<QString> ReaderBurst::enter(std::optional<qint64> atMs)
{
    const QString run = std::exchange(m_run, QString());
    // Keys "1234" at 0, 10, 20 and 30 ms with Enter at 40 give "1234"; the same keys with Enter at
    // 100 give nullopt, since 70 ms exceeds 50.
    if (!atMs || run.size() < kMinKeys || *atMs - m_last > kMaxGapMs)
        return std::nullopt;
    return run;
}

} // namespace kavuro
