#pragma once
// The one coordinator of all temperature canvases: their list, every
// measurement item, item names and colours, the shared tool and hide-all
// switches, and the run-time registration of the temperature QML types.
// GUI thread only.

#include "ThaloxSDK.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlListProperty>
#include <QtQml/qqmlregistration.h>

#include <vector>

class TempCanvas;
class TempCanvasItemBase;

class TempCanvasManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application owns the one manager")
    Q_PROPERTY(QQmlListProperty<TempCanvasItemBase> meaList READ meaListProperty NOTIFY meaListChanged)
    Q_PROPERTY(int tool READ tool WRITE setTool NOTIFY toolChanged)
    Q_PROPERTY(bool hideAll READ hideAll WRITE setHideAll NOTIFY hideAllChanged)
    Q_PROPERTY(TempCanvasItemBase* meaSelected READ meaSelected NOTIFY meaSelectedChanged)
public:
    explicit TempCanvasManager(QObject* parent = nullptr);
    ~TempCanvasManager() override;

    // The manager canvases and tools reach; null when none exists.
    static TempCanvasManager* instance();

    // Registers the temperature types in the QML module "Thalox" 1.0 once; returns 0.
    int init();

    QQmlListProperty<TempCanvasItemBase> meaListProperty();
    const std::vector<TempCanvasItemBase*>& meaList() const { return m_meaList; }
    const std::vector<TempCanvas*>& canvases() const { return m_canvases; }
    int tool() const { return m_tool; }
    void setTool(int tool);
    bool hideAll() const { return m_hideAll; }
    void setHideAll(bool on);
    TempCanvasItemBase* meaSelected() const { return m_meaSelected; }
    void setMeaSelected(TempCanvasItemBase* item);

    Q_INVOKABLE QList<QColor> meaColorArray() const;

    void registerCanvas(TempCanvas* canvas, int op);
    void registerMea(TempCanvasItemBase* item, int op);
    // Writes the next "M<n>" name and table colour into `obj`; returns the colour.
    uint32_t nextMeaObject(MeaObject& obj) const;

    static const uint32_t kMeaColors[16];

signals:
    void meaListChanged();
    void toolChanged();
    void hideAllChanged();
    void meaSelectedChanged();

private:
    bool m_registered = false;
    std::vector<TempCanvas*> m_canvases;
    std::vector<TempCanvasItemBase*> m_meaList;
    int m_tool = 0;
    bool m_hideAll = false;
    TempCanvasItemBase* m_meaSelected = nullptr;
};
