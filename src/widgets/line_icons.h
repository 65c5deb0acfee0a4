#pragma once
// The line icons of the onboarding, the settings, the guide, the tmux and the connections dialogs, drawn with
// QPainter like the sidebar's so that they need no image files and look alike everywhere.

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

enum class LineIcon {
    Terminal,
    Server,
    Bolt,
    Check,
    CheckCircle,
    Hourglass,
    Warning,
    Info,
    Folder,
    FolderOpen,
    Plus,
    Copy,
    Help,
    Close,
    TextSmaller,
    TextLarger,
    SidePanelWindow,
    Tab,
    DownloadTray,
    Microphone,
    Bell,
    Keyboard,
    Message, // a speech bubble with lines of text
    More, // three dots in a column: a menu
};

void paintLineIcon(QPainter &painter, LineIcon icon, const QRectF &box, const QColor &color);
QIcon lineIcon(LineIcon icon, const QColor &color, int size = 16);

// One icon at a fixed size, in one colour.
class IconView : public QWidget {
    Q_OBJECT
public:
    IconView(LineIcon icon, const QColor &color, int size, QWidget *parent = nullptr);
    LineIcon icon() const { return _icon; }
    QColor color() const { return _color; }
    void setIcon(LineIcon icon, const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon _icon;
    QColor _color;
};
