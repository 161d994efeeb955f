# More third-party web applications from scripts/install-deps, started by the tests: a flow editor
# (from npm, on the Node.js beside it) that takes Ctrl+0 itself; a database manager (Debian's,
# under PHP's own server) whose sign-in lives in a cookie without an expiry. The flow editor in a
# build with the engine's own user agent, as a made app has.
trellin_e2e_app(flow_editor flow_editor.json)
trellin_e2e_test(test_real_flow_editor.py)
trellin_e2e_app(database_admin database_admin.json)
trellin_e2e_test(test_real_database_admin.py)
