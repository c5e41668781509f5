/*
 * Produces a report's pages one by one and keeps them, so asking for page n lays out only the
 * pages still lacking. The producer is made at the first request and stays after its last page,
 * since its end is what marks the report complete.
 */
#include "Report.h"

#include "Layout.h"

namespace report {

Report::Report() = default;
Report::~Report() = default;

Group &Report::addGroup(const QString &breakField)
{
    m_groups.push_back(std::make_unique<Group>(breakField));
    return *m_groups.back();
}

bool Report::produceNextPage()
{
    if (!m_producer) {
        if (isComplete())
            return false;
        m_producer = std::make_unique<PageProducer>(*this);
    }
    if (m_producer->atEnd())
        return false;
    try {
        m_pages.push_back(m_producer->nextPage());
    } catch (...) {
        resetProduction(); // a failed production starts over when asked again
        throw;
    }
    return true;
}

const Page *Report::page(int absoluteNo)
{
    while (pagesProduced() < absoluteNo && produceNextPage()) {
    }
    if (absoluteNo < 1 || absoluteNo > pagesProduced())
        return nullptr;
    // A deque that grows at its end leaves its elements in place, so this pointer holds until the
    // production is reset.
    return &m_pages[size_t(absoluteNo - 1)];
}

int Report::pageCount()
{
    while (produceNextPage()) {
    }
    return pagesProduced();
}

bool Report::isComplete() const
{
    return m_producer ? m_producer->atEnd() : !m_pages.empty();
}

void Report::resetProduction()
{
    m_producer.reset();
    m_pages.clear();
}

} // namespace report
