/*
 * Reads and drives another program's accessibility tree through blocking D-Bus calls. connect()
 * has to succeed first: it asks the session bus for the accessibility bus and opens a second
 * connection there, which the other calls use. A node is just an address, so nothing is cached and
 * each question about it goes to the program again. From the registry's root the search goes to an
 * application and then down through its children. A reply without arguments is read as an empty
 * value or false.
 */
#pragma once

// A program's window read over AT-SPI, as a screen reader reads it: the accessibility bus found
// through a session bus, the application among the registry's children, and each accessible's
// name, role, states and place on the screen.
//
//   AtSpi atspi;
//   atspi.connect(sessionBusAddress);        // asks org.a11y.Bus for the accessibility bus
//   const AtSpi::Node app = atspi.application("Pelorin");
//   for (const AtSpi::Node &n : atspi.descendants(app)) ... atspi.extents(n) ...

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QRect>
#include <QString>

// One accessible: the bus name of its application and its object path.
struct AtSpiNode {
    QString service;
    QString path;
    // The service alone decides: a default-made node, as application() returns when nothing
    // matches, is null.
    bool isNull() const { return service.isEmpty(); }
    bool operator==(const AtSpiNode &) const = default;
};

// Writes the node as a structure of string and object path. The path must go out as
// QDBusObjectPath, since D-Bus treats it as a different type from a string.
inline QDBusArgument &operator<<(QDBusArgument &argument, const AtSpiNode &node) {
    argument.beginStructure();
    argument << node.service << QDBusObjectPath(node.path);
    argument.endStructure();
    return argument;
}

// Reads the fields in the order the other operator writes them. Both are needed to register the
// type with Qt's D-Bus.
inline const QDBusArgument &operator>>(const QDBusArgument &argument, AtSpiNode &node) {
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> node.service >> path;
    argument.endStructure();
    node.path = path.path();
    return argument;
}

Q_DECLARE_METATYPE(AtSpiNode)

class AtSpi {
public:
    using Node = AtSpiNode;

    // The states this suite reads (AtspiStateType).
    enum State {
        // These are bit positions, not masks; has() turns them into a word and a bit.
        checked = 4,
        expanded = 10,
        focusable = 11,
        focused = 12,
        sensitive = 24,
        showing = 25
    };

    // Qt keeps named connections open until they are closed by name. An empty name means that step
    // of connect() was never reached.
    ~AtSpi() {
        if (!m_a11yName.isEmpty())
            QDBusConnection::disconnectFromBus(m_a11yName);
        if (!m_sessionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_sessionName);
    }

    // Connects to the accessibility bus of the session bus at `address`.
    bool connect(const QString &address) {
        // Connection names are shared by the whole process, and reusing one would return the
        // existing connection. The counter gives each call its own pair, such as atspi-session-1
        // and atspi-a11y-1.
        static int connections = 0;
        // Runs once per process, before the first reply with nodes has to be unpacked.
        static const bool registered = [] {
            qDBusRegisterMetaType<Node>();
            qDBusRegisterMetaType<QList<Node>>();
            return true;
        }();
        Q_UNUSED(registered);
        const int number = ++connections;
        m_sessionName = QStringLiteral("atspi-session-%1").arg(number);
        QDBusConnection session = QDBusConnection::connectToBus(address, m_sessionName);
        if (!session.isConnected())
            return false;
        const QDBusMessage reply =
            session.call(QDBusMessage::createMethodCall(
                             QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                             QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                         QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        // Stored before connecting, so that the destructor also removes a connection that failed.
        m_a11yName = QStringLiteral("atspi-a11y-%1").arg(number);
        return QDBusConnection::connectToBus(reply.arguments().first().toString(), m_a11yName)
            .isConnected();
    }

    // The application named `name` among those the registry knows, or a null node.
    Node application(const QString &name) const {
        const Node registry{QStringLiteral("org.a11y.atspi.Registry"),
                            QStringLiteral("/org/a11y/atspi/accessible/root")};
        // Costs one call for the list and one more per application asked; the first match wins.
        for (const Node &app : children(registry)) {
            if (this->name(app) == name)
                return app;
        }
        return {};
    }

    QList<Node> children(const Node &node) const {
        const QDBusMessage reply = call(node, accessible, QStringLiteral("GetChildren"));
        if (reply.arguments().isEmpty())
            return {};
        QList<Node> nodes;
        reply.arguments().first().value<QDBusArgument>() >> nodes;
        return nodes;
    }

    // `node` and everything under it, parents before their children.
    QList<Node> descendants(const Node &node, int depth = 40) const {
        // Goes depth first: a root with children A and B, where A holds C, gives root, A, C, B.
        // `depth` counts the levels below `node`, so 0 returns the node alone, and the limit
        // bounds the recursion.
        QList<Node> all{node};
        if (depth > 0) {
            for (const Node &child : children(node))
                all += descendants(child, depth - 1);
        }
        return all;
    }

    QString name(const Node &node) const {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {accessible, QStringLiteral("Name")});
        // Properties.Get wraps the value in a variant, which has to be taken out before the string
        // can be read.
        return reply.arguments().isEmpty()
                   ? QString()
                   : reply.arguments().first().value<QDBusVariant>().variant().toString();
    }

    QString role(const Node &node) const {
        const QDBusMessage reply = call(node, accessible, QStringLiteral("GetRoleName"));
        return reply.arguments().isEmpty() ? QString() : reply.arguments().first().toString();
    }

    bool has(const Node &node, State state) const {
        const QDBusMessage reply = call(node, accessible, QStringLiteral("GetState"));
        if (reply.arguments().isEmpty())
            return false;
        QList<uint> words;
        reply.arguments().first().value<QDBusArgument>() >> words;
        const int bit = int(state);
        // The states come as 32-bit words. `showing`, 25, is word 25 / 32 = 0, bit 25; a state 35
        // would be word 1, bit 3. A list too short for the word means the state is not set.
        return words.size() > bit / 32 && (words.at(bit / 32) >> (bit % 32)) & 1u;
    }

    // Where `node` is on the screen, in the program's own pixels.
    QRect extents(const Node &node) const {
        const QDBusMessage reply =
            call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                 {QVariant::fromValue(uint(0))});
        if (reply.arguments().isEmpty())
            return {};
        int x = 0, y = 0, width = 0, height = 0;
        // Has to be const: that picks the overload of beginStructure() that reads, where a
        // non-const argument would start writing.
        const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        return {x, y, width, height};
    }

    bool grabFocus(const Node &node) const {
        return answersTrue(
            call(node, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GrabFocus")));
    }

    bool insertText(const Node &node, const QString &text) const {
        // Position 0 puts the text before whatever the field already holds.
        return answersTrue(call(node, QStringLiteral("org.a11y.atspi.EditableText"),
                                QStringLiteral("InsertText"), {0, text, int(text.size())}));
    }

private:
    static inline const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");

    static bool answersTrue(const QDBusMessage &reply) {
        return !reply.arguments().isEmpty() && reply.arguments().first().toBool();
    }

    // Finds the accessibility connection by name and waits up to 10 seconds for the answer, so a
    // walk over many nodes of a hanging program can take far longer.
    QDBusMessage call(const Node &node, const QString &interface, const QString &method,
                      const QVariantList &arguments = {}) const {
        QDBusMessage message =
            QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return QDBusConnection(m_a11yName).call(message, QDBus::Block, 10000);
    }

    QString m_sessionName;
    QString m_a11yName;
};
