/*
 * Writes the tool's messages and progress and keeps track of whether standard output failed. out
 * and err escape control characters and pass the text to print. print uses
 * Platform::writeToConsole when that accepts the text; otherwise it writes UTF-8, and for standard
 * output it goes through writeOut, which records the errno of the first failed write.
 * standardOutputFailure flushes standard output and turns any recorded or flush error into a
 * message, so it belongs after the last output. CliReport folds repeated per-product errors into a
 * count and draws progress, and committed keeps a summary of what was stored.
 */
#include "CliOutput.h"

#include "DecimalNumber.h"
#include "Platform.h"
#include "SavedFile.h"
#include "TextCut.h"

#include <cerrno>
#include <cstdio>

namespace {
// Only the first failure is kept: later failed writes leave it unchanged, so the cause reported is
// the earliest one.
int firstOutputError = 0; // errno of the first write to standard output that failed

// A line of text: to a Windows console as characters, anywhere else as UTF-8.
void print(std::FILE *stream, const QString &text)
{
    // The newline is added before the console attempt, so each path ends the line exactly once.
    if (Platform::writeToConsole(stream, QString(text + u'\n').toStdWString())) return;
    const QByteArray bytes = text.toUtf8();
    if (stream == stdout) {
        writeOut(bytes + '\n');
        return;
    }
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fputc('\n', stream);
}
} // namespace

void writeOut(const QByteArray &bytes)
{
    // errno is cleared first so that a stale value is not blamed, and a short fwrite that sets no
    // errno is recorded as EIO.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) && firstOutputError == 0)
        firstOutputError = errno ? errno : EIO;
}

QString standardOutputFailure()
{
    errno = 0;
    // Buffered bytes can fail only when flushed, so the flush result and the stream's error flag
    // are checked as well as the remembered write error.
    const bool flushed = std::fflush(stdout) == 0;
    if (!flushed && firstOutputError == 0) firstOutputError = errno ? errno : EIO;
    if (flushed && !std::ferror(stdout) && firstOutputError == 0) return {};
    return SavedFile::reason(firstOutputError ? firstOutputError : EIO, QStringLiteral("erro de escrita"));
}

void err(const QString &text)
{
    print(stderr, controlsEscaped(text, true));
}

void out(const QString &text)
{
    print(stdout, controlsEscaped(text, true));
}

CliReport::CliReport() : m_terminal(Platform::standardErrorIsTerminal())
{
}

CliReport::~CliReport()
{
    flushRepeats();
}

void CliReport::error(const QString &message)
{
    // The key is the text from " da tabela " onward, so messages that differ only before it, such
    // as the product code, count as repeats of one another.
    const qsizetype tableAt = message.indexOf(QStringLiteral(" da tabela "));
    const QString key = tableAt >= 0 ? message.mid(tableAt) : message;
    // A repeat is only counted here. The count is printed when a different message arrives, when
    // progress is reported, or when the report is destroyed.
    if (key == m_lastKey) {
        ++m_repeats;
        return;
    }
    flushRepeats();
    // Any progress line still open is ended, so the error starts on a line of its own.
    endBar();
    err(QStringLiteral("erro: ") + QString(message).replace(u'\r', u'\n'));
    m_lastKey = key;
}

void CliReport::flushRepeats()
{
    // For example, three identical errors print the first one in full and then "o mesmo para mais
    // 2 produto(s)". Clearing m_lastKey means the same message after a flush is printed in full
    // again.
    if (m_repeats > 0) err(QStringLiteral("erro: o mesmo para mais %1 produto(s)").arg(m_repeats));
    m_repeats = 0;
    m_lastKey.clear();
}

void CliReport::progress(const QString &unit, qint64 done, qint64 total)
{
    flushRepeats();
    if (m_terminal) {
        const int width = 30;
        // The multiplication is done in qint64 before dividing: 15 done of 60 gives 15*30/60 = 7
        // '#' after truncation. A total of zero gives an empty bar instead of dividing by zero.
        const int filled = total > 0 ? int(done * width / total) : 0;
        // The leading \r returns to the start of the line, so each update overwrites the last one.
        // The unit is left-aligned in 28 columns.
        const QString bar = QStringLiteral("\r%1 [%2%3] %4/%5")
                                .arg(unit, -28)
                                .arg(QString(filled, u'#'), QString(width - filled, u'.'))
                                .arg(done)
                                .arg(total);
        if (!Platform::writeToConsole(stderr, bar.toStdWString())) std::fputs(bar.toUtf8().constData(), stderr);
        std::fflush(stderr);
        m_open = true;
        if (done >= total) endBar();
    } else if (unit != m_unit || done >= total) {
        err(QStringLiteral("%1: %2/%3").arg(unit).arg(done).arg(total));
    }
    m_unit = unit;
}

void CliReport::endBar()
{
    if (m_open) std::fprintf(stderr, "\n");
    m_open = false;
}

int childTablesOutcome(const QStringList &comErro, const QStringList &comFalhaFormula, const QList<ChildTableResult> &tabelas)
{
    const QString pendente = pendingText(tabelas);
    if (!pendente.isEmpty()) err(pendente);
    // A database error takes precedence: when both lists are non-empty, the exit code is 3 and the
    // formula failures are not reported.
    if (!comErro.isEmpty()) {
        err(QStringLiteral("A(s) tabela(s) filha(s) %1 não foram atualizadas por completo: erro do banco de dados.").arg(comErro.join(QStringLiteral(", "))));
        return Database;
    }
    if (!comFalhaFormula.isEmpty()) {
        err(QStringLiteral("A(s) tabela(s) filha(s) %1 ficaram com produtos sem preço gravado: a fórmula não pôde ser usada.")
                .arg(comFalhaFormula.join(QStringLiteral(", "))));
        return Refused;
    }
    return Ok;
}

void printSimulation(const QList<Simulation::Table> &tables)
{
    out(QStringLiteral("Simulação (nada foi gravado; use --confirmar para gravar):"));
    for (const Simulation::Table &t : tables) {
        out(QStringLiteral("  Tabela %1 - %2: %3 alterado(s), %4 inserido(s), %5 excluído(s), %6 sem alteração")
                .arg(t.numero, t.descricao)
                .arg(t.changed)
                .arg(t.inserted)
                .arg(t.deleted)
                .arg(t.unchanged));
        auto line = [](const Simulation::Change &c) {
            return QStringLiteral("      produto %1: %2 -> %3 (%4%)")
                .arg(c.codigo, DecimalNumber::format(c.before, 4, false), DecimalNumber::format(c.after, 4, false))
                .arg(DecimalNumber::format(c.percent(), 2, false));
        };
        // Up to three changes are read from the front for rises and from the back for falls. Each
        // line is checked again for its sign, so with few changes an entry appears only under the
        // heading that fits it.
        const size_t n = std::min<size_t>(3, t.changes.size());
        if (n && t.changes.front().percent() > 0) out(QStringLiteral("    maiores altas:"));
        for (size_t i = 0; i < n; ++i)
            if (t.changes[i].percent() > 0) out(line(t.changes[i]));
        if (n && t.changes.back().percent() < 0) out(QStringLiteral("    maiores baixas:"));
        for (size_t i = 0; i < n; ++i)
            if (t.changes[t.changes.size() - 1 - i].percent() < 0) out(line(t.changes[t.changes.size() - 1 - i]));
    }
}

namespace {
// Set by committed and read by committedSummary, and empty until a command has committed
// something.
QString committedText;
} // namespace

QString exitCodesText()
{
    return QStringLiteral("Saída: 0 concluído, 1 recusado por uma regra, 2 uso incorreto, 3 erro do banco de dados, "
                          "4 gravado no banco, mas a saída padrão não pôde ser escrita (o que foi gravado vai para a saída de erros).");
}

void committed(const QString &summary)
{
    committedText = summary;
}

QString committedSummary()
{
    return committedText;
}
