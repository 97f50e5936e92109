#include <QApplication>
#include <QLabel>
#include <QMainWindow>

// Placeholder entry point until the application shell lands.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    QMainWindow window;
    auto* label = new QLabel(QStringLiteral("Velmora — 正在构建中 / being built"));
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1120, 700);
    window.show();
    return app.exec();
}
