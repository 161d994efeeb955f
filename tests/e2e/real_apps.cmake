# Third-party web applications that scripts/install-deps installs (Debian's notebook server; from
# npm the editor that test_page_keys.py serves and a chat server with the Node.js that runs it),
# started by the tests themselves.
trellin_e2e_test(test_real_notebook.py TIMEOUT 600)
# The chat app opens on the chat server's notification settings, at the size its clicks were
# measured in. Alone, for the engine's 20 ms wait on the notification server (test_notifications).
trellin_e2e_app(chat chat.json)
trellin_e2e_test(test_real_chat.py TIMEOUT 300 ALONE)
