#pragma once

#include "Fonts.h"
#include "PageModel.h"
#include "Pipeline.h"
#include "Units.h"

#include <QRectF>
#include <QString>
#include <memory>
#include <vector>

namespace report {

class LayoutContext;
class Pipeline;
class Report;

// Something placed in a band or region. `box` is in mm from the container's top-left corner.
class Component
{
public:
    virtual ~Component() = default;

    QString name;
    QRectF box;
    bool visible = true;
    // Grows with the band it sits in (frame lines that must reach the bottom of a grown band).
    bool stretchWithParent = false;

    // Whether the component may end up taller than its box and push what lies below it down.
    virtual bool stretches() const { return false; }
    // Appends the component's primitives, placed at `placed` (mm on the page), and returns the
    // height it took.
    virtual Mm layout(LayoutContext &context, const QRectF &placed,
                      std::vector<Primitive> &out) const = 0;
};

// Components in a band or region, drawn in the order they were added.
class Container
{
public:
    Container() = default;
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;
    virtual ~Container() = default;

    template <class T> T &add(const QRectF &box)
    {
        auto component = std::make_unique<T>();
        component->box = box;
        T &ref = *component;
        m_components.push_back(std::move(component));
        return ref;
    }
    const std::vector<std::unique_ptr<Component>> &components() const { return m_components; }

private:
    std::vector<std::unique_ptr<Component>> m_components;
};

// A single line of text in a box; memos wrap it over several lines instead.
class TextComponent : public Component
{
public:
    FontSpec font;
    Color color = Color::black();
    Color fill; // none: transparent
    HAlign alignment = HAlign::Left;
    bool wordWrap = false; // memos: wrap at word boundaries and stretch down

    bool stretches() const override { return wordWrap; }
    Mm layout(LayoutContext &context, const QRectF &placed,
              std::vector<Primitive> &out) const override;
    virtual QString text(LayoutContext &context) const = 0;

protected:
    virtual bool autoSize() const { return false; }
};

class Label : public TextComponent
{
public:
    QString caption;
    bool autoSizeWidth = false; // the box takes the caption's width, keeping its aligned edge

    QString text(LayoutContext &) const override { return caption; }

protected:
    bool autoSize() const override { return autoSizeWidth; }
};

// The value of a pipeline field; the report's pipeline unless another is named.
class DataText : public TextComponent
{
public:
    QString field;
    QString displayFormat;
    Pipeline *pipeline = nullptr;

    QString text(LayoutContext &context) const override;

private:
    FieldReader m_reader;
};

// The sum of a field over the records of its report or subreport printed so far.
class CalcField : public TextComponent
{
public:
    QString field;
    QString displayFormat;
    Pipeline *pipeline = nullptr;

    QString text(LayoutContext &context) const override;
    // The field's value in the current row of `source`.
    QVariant value(const Pipeline &source, uint64_t generation) const
    {
        return m_reader.read(source, field, generation);
    }

private:
    FieldReader m_reader;
};

class SystemVariable : public TextComponent
{
public:
    enum class Kind { PrintDateTime, PageNumber };
    Kind kind = Kind::PageNumber;
    QString displayFormat; // for the date and time

    QString text(LayoutContext &context) const override;
};

// Fixed text wrapped over as many lines as it needs.
class Memo : public TextComponent
{
public:
    Memo() { wordWrap = true; }
    QString lines;
    QString text(LayoutContext &) const override { return lines; }
};

// A pipeline field wrapped over as many lines as it needs.
class DataMemo : public DataText
{
public:
    DataMemo() { wordWrap = true; }
};

class Line : public Component
{
public:
    enum class Position { Top, Bottom, Left, Right };
    Position position = Position::Top;
    double weightPoints = 0.75;
    Color color = Color::black();

    Mm layout(LayoutContext &, const QRectF &placed, std::vector<Primitive> &out) const override;
};

// A rectangle.
class Shape : public Component
{
public:
    Color fill = Color::white(); // none: not filled
    bool outline = true;
    Color outlineColor = Color::black();
    double outlinePoints = 0.75;

    Mm layout(LayoutContext &, const QRectF &placed, std::vector<Primitive> &out) const override;
};

// A picture anchored at the top left of its box.
class Image : public Component
{
public:
    Picture picture;     // null: nothing is drawn
    bool stretch = true; // fill the box; otherwise scale to fit keeping the proportions

    Mm layout(LayoutContext &, const QRectF &placed, std::vector<Primitive> &out) const override;
};

// A container inside a band; its components' boxes are relative to the region. It grows with
// its content.
class Region : public Component, public Container
{
public:
    bool border = false;
    Color borderColor = Color::black();
    Color fill; // none

    bool stretches() const override { return true; }
    Mm layout(LayoutContext &context, const QRectF &placed,
              std::vector<Primitive> &out) const override;
};

// A child report printed inline: its title, one detail band per record of its own pipeline and
// its summary, one under the other, as wide as the subreport's box. Its page setup is ignored.
class SubReport : public Component
{
public:
    SubReport();
    ~SubReport() override;

    Report &report() { return *m_report; }
    const Report &report() const { return *m_report; }

    bool stretches() const override { return true; }
    Mm layout(LayoutContext &context, const QRectF &placed,
              std::vector<Primitive> &out) const override;

private:
    std::unique_ptr<Report> m_report;
};

} // namespace report
