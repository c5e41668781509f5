// The page producer feeding the document writer, directly or through a short queue to a
// second thread. Fonts are resolved where the layout runs (font matching goes through Qt's
// font database), and handed to the writer with the first page that uses them; everything
// else of the PDF happens on the writer's side, one page after the other, in page order.
#include "ReportWriter.h"

#include "DocumentWriter.h"
#include "report/Layout.h"
#include "report/Report.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace report::pdf {

namespace {

struct Job
{
    Page page;
    std::vector<std::pair<FontSpec, std::shared_ptr<const FontFace>>> fonts; // new with it
};

void apply(DocumentWriter &writer, const Job &job)
{
    for (const auto &[spec, face] : job.fonts)
        writer.addFont(spec, face);
    writer.writePage(job.page);
}

// The faces of the fonts pages use, looked up once per family and style.
class FontResolver
{
public:
    // Adds to `job` the faces of the fonts of its page not seen before.
    void resolve(Job &job)
    {
        for (const Primitive &item : job.page.items) {
            const auto *text = std::get_if<TextItem>(&item);
            if (!text || text->text.isEmpty())
                continue;
            const FontSpec &font = text->font;
            if (m_last && sameFace(*m_last, font))
                continue;
            bool known = false;
            for (const FontSpec &seen : m_seen) {
                if (sameFace(seen, font)) {
                    known = true;
                    break;
                }
            }
            if (!known) {
                m_seen.push_back(font);
                job.fonts.emplace_back(font, FontFace::forSpec(font));
            }
            m_last = font;
        }
    }

private:
    static bool sameFace(const FontSpec &a, const FontSpec &b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.family == b.family;
    }
    std::vector<FontSpec> m_seen;
    std::optional<FontSpec> m_last;
};

// The writer's thread and the queue that feeds it. At most `capacity` pages wait, so memory
// stays flat when the layout is faster than the writing.
class BackgroundWriter
{
public:
    explicit BackgroundWriter(DocumentWriter &writer)
        : m_writer(writer), m_thread([this] { run(); })
    {}
    ~BackgroundWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancelled = true;
        }
        m_ready.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    BackgroundWriter(const BackgroundWriter &) = delete;
    BackgroundWriter &operator=(const BackgroundWriter &) = delete;

    void push(Job job)
    {
        std::unique_lock lock(m_mutex);
        m_space.wait(lock, [this] { return m_jobs.size() < capacity || m_error; });
        if (m_error)
            std::rethrow_exception(m_error);
        m_jobs.push_back(std::move(job));
        lock.unlock();
        m_ready.notify_one();
    }

    // Waits until every page is written; raises the writer's failure.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_one();
        m_thread.join();
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    static constexpr size_t capacity = 8;

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_jobs.empty() || m_closed || m_cancelled; });
                if (m_cancelled || m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            m_space.notify_one();
            try {
                apply(m_writer, job);
            } catch (...) {
                std::lock_guard lock(m_mutex);
                m_error = std::current_exception();
                m_jobs.clear();
                m_space.notify_all();
                return;
            }
        }
    }

    DocumentWriter &m_writer;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_space;
    std::deque<Job> m_jobs;
    bool m_closed = false, m_cancelled = false;
    std::exception_ptr m_error;
    std::thread m_thread; // last: starts once the rest is ready
};

QDateTime creationDate(const WriteOptions &options)
{
    if (options.created.isValid())
        return options.created;
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok)
        return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC);
    return QDateTime::currentDateTime();
}

} // namespace

Scheduling WriteOptions::defaultScheduling()
{
    return std::thread::hardware_concurrency() > 1 ? Scheduling::Background : Scheduling::Serial;
}

int writeReport(Report &report, const Sink &sink, const WriteOptions &options)
{
    PageProducer producer(report); // runs the report's before-print event
    // Read after the before-print event, which may fill them in (the user's name).
    DocumentInfo info;
    info.title = report.documentTitle.isEmpty() ? report.documentName : report.documentTitle;
    info.author = report.author;
    info.creator = report.creator;
    info.created = creationDate(options);

    DocumentWriter writer(sink, info);
    FontResolver fonts;
    int pages = 0;
    if (options.scheduling == Scheduling::Background) {
        BackgroundWriter background(writer);
        while (!producer.atEnd()) {
            Job job{producer.nextPage(), {}};
            fonts.resolve(job);
            background.push(std::move(job));
            ++pages;
        }
        background.close();
    } else {
        while (!producer.atEnd()) {
            Job job{producer.nextPage(), {}};
            fonts.resolve(job);
            apply(writer, job);
            ++pages;
        }
    }
    writer.finish(report.paperSize);
    return pages;
}

} // namespace report::pdf
