"""An IRC network for tests: one server on 127.0.0.1 that welcomes every client, lets it join
channels, answers its pings, and sends it a private message from another user when the test asks."""

import socket
import threading

SERVER = "irc.e2e.test"


class FakeIrcServer:
    def __init__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._clients = []  # (socket, nick) of every registered client
        self._joined = []  # channels joined, in order
        self._condition = threading.Condition()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _serve(self, connection):
        nick, user = None, None
        send = lambda line: connection.sendall((line + "\r\n").encode())  # noqa: E731
        with connection, connection.makefile("r", encoding="utf-8", errors="replace", newline="\r\n") as lines:
            try:
                for line in lines:
                    words = line.rstrip("\r\n").split(" ")
                    command = words[0].upper()
                    if command == "CAP" and len(words) > 1 and words[1].upper() == "LS":
                        send(f":{SERVER} CAP * LS :")
                    elif command == "NICK" and len(words) > 1:
                        nick = words[1].lstrip(":")
                    elif command == "USER":
                        user = words[1]
                    elif command == "PING":
                        send(f":{SERVER} PONG {SERVER} {' '.join(words[1:])}")
                    elif command == "JOIN" and nick:
                        for channel in words[1].split(","):
                            send(f":{nick}!{user}@127.0.0.1 JOIN {channel}")
                            send(f":{SERVER} 353 {nick} = {channel} :{nick} ada")
                            send(f":{SERVER} 366 {nick} {channel} :End of /NAMES list.")
                            with self._condition:
                                self._joined.append(channel)
                                self._condition.notify_all()
                    elif command == "QUIT":
                        return
                    if nick and user and not any(c is connection for c, _ in self._clients):
                        send(f":{SERVER} 001 {nick} :Welcome to the test network {nick}")
                        send(f":{SERVER} 005 {nick} CHANTYPES=# PREFIX=(ov)@+ NETWORK=E2e :are supported")
                        send(f":{SERVER} 422 {nick} :MOTD File is missing")
                        with self._condition:
                            self._clients.append((connection, nick))
                            self._condition.notify_all()
            except OSError:
                pass
            finally:
                with self._condition:
                    self._clients = [(c, n) for c, n in self._clients if c is not connection]

    def clients(self):
        """The nicks of the clients registered now."""
        with self._condition:
            return [nick for _, nick in self._clients]

    def wait_joined(self, channel, timeout=60):
        """The nick of the first client, once a client has joined the channel."""
        with self._condition:
            if not self._condition.wait_for(lambda: channel in self._joined, timeout):
                raise TimeoutError(f"no IRC client joined {channel} within {timeout} s")
            return self._clients[0][1]

    def private_message(self, sender, text):
        with self._condition:
            connection, nick = self._clients[0]
        connection.sendall(f":{sender}!{sender}@127.0.0.1 PRIVMSG {nick} :{text}\r\n".encode())

    def close(self):
        self._listener.close()
        with self._condition:
            for connection, _ in self._clients:
                try:
                    connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
