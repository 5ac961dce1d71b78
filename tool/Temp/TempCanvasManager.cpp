/*
 * Keeps the application-wide lists of temperature canvases and their measurement items, and passes
 * shared state on to them. Canvases enter and leave through registerCanvas, items through
 * registerMea; op 0 adds and op 3 removes, and other values do nothing. Both lists hold plain
 * pointers that are not deleted here, so an object has to be deregistered before it dies. Removal
 * also drops a selection that would otherwise point at the departed item.
 */
#include "TempCanvasManager.h"

#include "TempCanvas.h"
#include "TempCanvasPainter.h"
#include "TempChart.h"

#include <QtQml>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Set by the constructor, so the manager built last is the one instance() returns.
TempCanvasManager* g_manager = nullptr;
}

const uint32_t TempCanvasManager::kMeaColors[16] = {
    0xFFFF0000, 0xFF008000, 0xFF0000FF, 0xFF800000, 0xFF00FF00, 0xFF000080, 0xFF804040, 0xFF408040,
    0xFF404080, 0xFF004000, 0xFF000040, 0xFF400040, 0xFF800080, 0xFF8000FF, 0xFF400080, 0xFFFF00FF,
};

TempCanvasManager::TempCanvasManager(QObject* parent) : QObject(parent) { g_manager = this; }

TempCanvasManager::~TempCanvasManager()
{
    // Only this instance's own pointer is cleared; a newer manager stays.
    if (g_manager == this)
        g_manager = nullptr;
}

TempCanvasManager* TempCanvasManager::instance() { return g_manager; }

// Made by qt_add_qml_module from the QML_ELEMENT types.
void qml_register_types_Thalox_Temp();

int TempCanvasManager::init()
{
    if (m_registered)
        return 0;
    qml_register_types_Thalox_Temp();
    m_registered = true;
    return 0;
}

QQmlListProperty<TempCanvasItemBase> TempCanvasManager::meaListProperty()
{
    // With only count and at callbacks, QML can read the list but not append or clear; an index
    // out of range gives null.
    return QQmlListProperty<TempCanvasItemBase>(
        this, &m_meaList, [](QQmlListProperty<TempCanvasItemBase>* p) -> qsizetype {
            return qsizetype(static_cast<std::vector<TempCanvasItemBase*>*>(p->data)->size());
        },
        [](QQmlListProperty<TempCanvasItemBase>* p, qsizetype i) -> TempCanvasItemBase* {
            auto* v = static_cast<std::vector<TempCanvasItemBase*>*>(p->data);
            return i >= 0 && size_t(i) < v->size() ? (*v)[size_t(i)] : nullptr;
        });
}

void TempCanvasManager::setTool(int tool)
{
    // Picking a real tool brings hidden items back first, while tool 0 leaves them hidden.
    if (tool > 0 && m_hideAll)
        setHideAll(false);
    // Canvases are told even if the shared value is unchanged, which realigns one whose own tool
    // differs. Until they have been told, tool() still returns the old value.
    for (TempCanvas* c : m_canvases)
        c->setTool(tool);
    if (tool == m_tool)
        return;
    m_tool = tool;
    emit toolChanged();
}

void TempCanvasManager::setHideAll(bool on)
{
    if (on == m_hideAll)
        return;
    m_hideAll = on;
    emit hideAllChanged();
}

void TempCanvasManager::setMeaSelected(TempCanvasItemBase* item)
{
    if (item == m_meaSelected)
        return;
    m_meaSelected = item;
    emit meaSelectedChanged();
}

QList<QColor> TempCanvasManager::meaColorArray() const
{
    return TempCanvasPainter::meaColors();
}

void TempCanvasManager::registerCanvas(TempCanvas* canvas, int op)
{
    if (op == 0) {
        m_canvases.push_back(canvas);
        connect(this, &TempCanvasManager::hideAllChanged, canvas, &TempCanvas::forceRedraw);
    } else if (op == 3) {
        auto it = std::find(m_canvases.begin(), m_canvases.end(), canvas);
        if (it != m_canvases.end())
            m_canvases.erase(it);
        disconnect(this, nullptr, canvas, nullptr);
        // A destroyed canvas leaves no dangling selection behind.
        if (m_meaSelected && m_meaSelected->canvas == canvas)
            setMeaSelected(nullptr);
    }
}

void TempCanvasManager::registerMea(TempCanvasItemBase* item, int op)
{
    auto it = std::find(m_meaList.begin(), m_meaList.end(), item);
    if (op == 0) {
        if (it != m_meaList.end())
            return;
        auto pos = m_meaList.end();
        // Items of one canvas stay adjacent: adding A2 to [A1, B1] gives [A1, A2, B1]. The item's
        // canvas must therefore be set beforehand.
        for (auto j = m_meaList.begin(); j != m_meaList.end(); ++j)
            if ((*j)->canvas == item->canvas)
                pos = j + 1;
        m_meaList.insert(pos, item);
        emit meaListChanged();
    } else if (op == 3) {
        if (it == m_meaList.end())
            return;
        m_meaList.erase(it);
        if (m_meaSelected == item)
            setMeaSelected(nullptr);
        emit meaListChanged();
    }
}

uint32_t TempCanvasManager::nextMeaObject(MeaObject& obj) const
{
    // Type 0 items take no number. With two others listed, i is 2, giving "M3" and the third
    // colour; i = 16 wraps to the first. Register the item before asking again, or the same name
    // comes back.
    int i = 0;
    for (TempCanvasItemBase* it : m_meaList)
        if (it->object.type != 0)
            ++i;
    char name[32];
    std::snprintf(name, sizeof name, "M%d", i + 1);
    std::memset(obj.name, 0, sizeof obj.name);
    std::memcpy(obj.name, name, std::strlen(name));
    obj.color = kMeaColors[i % 16];
    return obj.color;
}
