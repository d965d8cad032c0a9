#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plimo"));
    QTextStream(stdout) << "Plimo\n";
    return 0;
}
