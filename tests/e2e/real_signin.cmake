# A company's sign-in at an OpenID Connect provider on another host (npm's oidc-provider, which the
# test starts on 127.0.0.2) from a single-page app using npm's oidc-client-ts, in popups and by
# redirect. Both apps are made as trellin-make-app makes them for the site (the engine's own user
# agent, the default shell settings): without a sign-in host of their own, and with the provider's
# host given as one (--sign-in-host 127.0.0.2).
trellin_e2e_app(oidc oidc.json)
trellin_e2e_app(oidc_listed oidc.json SHELL_DOCUMENT "${CMAKE_CURRENT_SOURCE_DIR}/apps/shell_oidc.json")
trellin_e2e_test(test_real_signin.py TIMEOUT 240)
