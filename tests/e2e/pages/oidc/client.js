// The app's sign-in, as each of its pages sets it up: one oidc-client-ts UserManager for the
// company's provider, whose address the deployment gives in /oidc/settings.js (oidcSettings).
/* global oidc, oidcSettings */

function userManager() {
  const here = `${window.location.origin}/oidc`;
  return new oidc.UserManager({
    authority: oidcSettings.authority,
    client_id: 'trellin-notes',
    redirect_uri: `${here}/signin-callback.html`,
    popup_redirect_uri: `${here}/popup-callback.html`,
    post_logout_redirect_uri: `${here}/app.html`,
    popup_post_logout_redirect_uri: `${here}/popup-signout-callback.html`,
    scope: 'openid profile',
    // The name is the provider's answer to the profile scope, which it gives from userinfo.
    loadUserInfo: true,
  });
}

function profileOf(user) {
  return user ? { sub: user.profile.sub, name: user.profile.name } : null;
}
