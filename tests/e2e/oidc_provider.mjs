// A company's own OpenID Connect provider for the sign-in tests: oidc-provider with its
// development login form, one public client (the single-page app of pages/oidc/), and a line on
// stdout for each step a test waits on.
//
//     node oidc_provider.mjs ISSUER APP_ORIGIN
//
// ISSUER is where it listens (http://127.0.0.2:PORT); APP_ORIGIN is the app's site, whose pages
// under /oidc/ are the client's redirect addresses.

import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

// The package lives in its own npm directory beside the pages that use its counterpart.
const packages = createRequire(new URL('./pages/oidc/package.json', import.meta.url));
const { default: Provider } = await import(pathToFileURL(packages.resolve('oidc-provider')).href);

const [issuer, appOrigin] = process.argv.slice(2);
if (!issuer || !appOrigin) {
  console.error('usage: oidc_provider.mjs ISSUER APP_ORIGIN');
  process.exit(2);
}

// The development form takes any login name (and ignores the password): these get a full name.
const names = { alice: 'Alice Liddell', bob: 'Bob Marley' };

const client = {
  client_id: 'trellin-notes',
  client_name: 'Notes',
  application_type: 'web',
  token_endpoint_auth_method: 'none',
  grant_types: ['authorization_code'],
  response_types: ['code'],
  redirect_uris: [`${appOrigin}/oidc/signin-callback.html`, `${appOrigin}/oidc/popup-callback.html`],
  post_logout_redirect_uris: [`${appOrigin}/oidc/app.html`, `${appOrigin}/oidc/popup-signout-callback.html`],
};

const provider = new Provider(issuer, {
  clients: [client],
  cookies: { keys: [randomBytes(32).toString('base64url')] },
  claims: { openid: ['sub'], profile: ['name'] },
  findAccount: (ctx, id) => ({ accountId: id, claims: () => ({ sub: id, name: names[id] ?? id }) }),
  // A first-party app: the company's users are not asked to consent to their own app.
  async loadExistingGrant(ctx) {
    const grantId = ctx.oidc.result?.consent?.grantId || ctx.oidc.session.grantIdFor(ctx.oidc.client.clientId);
    if (grantId) {
      return ctx.oidc.provider.Grant.find(grantId);
    }
    const grant = new ctx.oidc.provider.Grant({
      clientId: ctx.oidc.client.clientId,
      accountId: ctx.oidc.session.accountId,
    });
    grant.addOIDCScope('openid profile');
    await grant.save();
    return grant;
  },
  clientBasedCORS: (ctx, origin, { redirectUris }) => redirectUris.some((uri) => new URL(uri).origin === origin),
  features: { devInteractions: { enabled: true }, rpInitiatedLogout: { enabled: true } },
});

provider.on('interaction.started', (ctx, prompt) => console.log(`interaction ${prompt.name}`));
provider.on('authorization.success', (ctx) => console.log(`authorized ${ctx.oidc.session?.accountId}`));
provider.on('end_session.success', () => console.log('signed out'));
provider.on('server_error', (ctx, error) => console.log(`server error ${error.stack}`));

const { hostname, port } = new URL(issuer);
createServer(provider.callback()).listen(Number(port), hostname, () => console.log(`listening on ${issuer}`));
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.on(signal, () => process.exit(0));
}
