// Site styles: hides clutter and reshapes well-known sites by their markup; with a hidden title bar on a Mac, makes room at the top.
window.addEventListener('DOMContentLoaded', () => {
  // Each rule names the markup of one site family; none is tied to a host name.
  const contentCSS = `
    #page #footer-wrapper,
    .drawing-board .toolbar .toolbar-action,
    .c-swiper-container,
    .download_entry,
    .lang,
    .copyright,
    .wwads-cn,
    .adsbygoogle,
    #masthead-ad,
    #global .global-header .dropdown-menu,
    #__next [class^="PageWithSidebarLayout_"] a[href*="/follow"],
    #__next [class^="PageWithSidebarLayout_"] a[href*="/download"],
    #__next [class^="PageWithSidebarLayout_"] a[href*="/contact"],
    #__next [class^="ChatPageSidebar_menuFooter"],
    #Main .box #SecondaryTabs,
    #Main > .box + .sep20 + .box,
    #Rightbar > .box,
    #Rightbar > .sep20,
    #Rightbar #TopicsHot,
    #Bottom > .content > .inner,
    #app > header .left .menu,
    #app .sidebar .sidebar-item.promotion,
    #app .sidebar a[href="/download"] {
      display: none !important;
    }

    #react-root [data-testid="placementTracking"],
    #react-root a[href="/i/twitter_blue_sign_up"],
    #react-root a[href="/i/verified-orgs-signup"],
    #react-root [aria-label="Twitter Blue"] {
      display: none !important;
    }

    #react-root header[role="banner"] a[href="/explore"],
    #react-root header[role="banner"] a[href$="/lists"],
    #react-root header[role="banner"] a[href="/i/communitynotes"],
    #react-root header[role="banner"] a[href$="/communities"],
    #react-root a[data-testid="SideNav_NewTweet_Button"] {
      display: none !important;
    }

    #react-root [data-testid="DMDrawer"] {
      visibility: hidden !important;
      pointer-events: none !important;
    }

    #react-root [data-testid="sidebarColumn"] {
      visibility: hidden !important;
      width: 0 !important;
      margin: 0 !important;
      padding: 0 !important;
      z-index: 1 !important;
    }

    #__next [class^="PageWithSidebarLayout_leftSidebar"] {
      min-width: 260px !important;
    }

    #__next [class^="PageWithSidebarLayout_mainSection"] {
      width: 100% !important;
    }

    #__next [class^="ChatPageMain_container"] {
      max-width: 1000px !important;
      margin: 0 auto !important;
    }

    #__next [class^="ChatPageSidebar_menuSection"]:nth-of-type(n + 3),
    #__next [class^="AnnouncementWrapper_"] {
      height: 0 !important;
      overflow: hidden !important;
      visibility: hidden !important;
    }

    #__next [class^="ChatPageMain_"] > header,
    .chakra-ui-light h2.chakra-heading,
    .chakra-ui-dark h2.chakra-heading,
    .chakra-ui-light .chakra-stack,
    .chakra-ui-dark .chakra-stack,
    .chakra-modal__header,
    .app-main .sidebar {
      padding-top: 10px !important;
    }

    #__next span.md\\:inline-block.bg-yellow-200 {
      display: none !important;
    }

    #__next .px-3.pt-2.pb-3.text-center.text-xs.text-gray-600 {
      visibility: hidden !important;
    }

    #__next .md\\:px-4.md\\:pt-3.text-xs.dark\\:text-gray-400 {
      opacity: 0 !important;
    }

    #__next .markdown {
      word-break: break-all;
    }

    #__next .min-h-\\[20px\\].whitespace-pre-wrap {
      word-break: break-all;
    }

    #__next .w-\\[260px\\].bg-gray-900 nav {
      width: 100% !important;
    }

    #__next .absolute.md\\:bottom-3.md\\:right-3 {
      transform: translate(10px, 20px);
    }

    #__next .markdown ol li > p,
    #__next .markdown ul li > p {
      display: inline;
    }

    body #Wrapper,
    #Wrapper > .content {
      background-color: #F8F8F8 !important;
      background-image: none !important;
    }

    #Top {
      border-bottom: none !important;
    }

    #app > header .right .avatar.logged-in {
      opacity: 0;
      transition: opacity 0.3s;
    }

    #app > header .right .avatar.logged-in:hover {
      opacity: 1;
    }

    #root > div[style*="position: fixed"] a[href*="github.com"] {
      visibility: hidden !important;
    }

    html::-webkit-scrollbar {
      display: none !important;
    }

    @media only screen and (min-width: 1000px) {
      #react-root [data-testid="primaryColumn"] {
        width: 700px !important;
        max-width: 700px !important;
        margin: 0 auto !important;
      }

      #react-root main[role="main"] {
        align-items: center !important;
      }

      #react-root main[role="main"] > div {
        width: 100% !important;
      }

      #react-root main[role="main"] > div > div {
        justify-content: center !important;
      }

      #react-root header[role="banner"] {
        position: fixed !important;
        top: 0 !important;
        left: 0 !important;
        z-index: 3 !important;
      }

      #react-root header[role="banner"] > div,
      #react-root header[role="banner"] > div > div {
        width: auto !important;
      }

      #react-root header[role="banner"] nav[role="navigation"] {
        border-radius: 16px;
        transition: 0.5s cubic-bezier(0.2, 0.8, 0.2, 1);
      }

      #react-root header[role="banner"] nav[role="navigation"]:hover {
        backdrop-filter: blur(12px);
        background-color: rgba(255, 255, 255, 0.6);
      }

      #react-root header[role="banner"] nav[role="navigation"] a > div > div:nth-child(2),
      #react-root header[role="banner"] [data-testid="SideNav_AccountSwitcher_Button"] > div:nth-child(2) {
        opacity: 0;
        transition: 0.5s cubic-bezier(0.2, 0.8, 0.2, 1);
      }

      #react-root header[role="banner"] nav[role="navigation"]:hover a > div > div:nth-child(2) {
        opacity: 1;
      }

      #react-root header[role="banner"]:hover [data-testid="SideNav_AccountSwitcher_Button"] > div:nth-child(2) {
        opacity: 1;
      }

      #react-root header[role="banner"] h1[role="heading"] {
        padding-left: 4px !important;
      }

      #react-root [data-testid="primaryColumn"] > div {
        border-left-width: 0 !important;
        border-right-width: 0 !important;
      }

      #react-root [data-testid="primaryColumn"] [data-testid="placementTracking"],
      #react-root [data-testid="primaryColumn"] a[href="/i/twitter_blue_sign_up"] {
        display: none !important;
      }

      #react-root [data-testid="primaryColumn"] [data-testid="cellInnerDiv"]:has([data-testid="placementTracking"]) {
        display: none !important;
      }
    }

    @media only screen and (min-width: 1265px) {
      #react-root [data-testid="sidebarColumn"] form[role="search"] {
        visibility: visible !important;
        position: fixed !important;
        top: 12px !important;
        right: 16px !important;
      }

      #react-root [data-testid="sidebarColumn"] input[placeholder="Search Twitter"] {
        width: 150px !important;
      }

      #react-root [data-testid="sidebarColumn"] input[placeholder="Search Twitter"]:focus {
        width: 328px !important;
      }

      #react-root [data-testid="sidebarColumn"] form[role="search"]:focus-within {
        width: 374px !important;
      }

      #react-root [data-testid="sidebarColumn"] [aria-label="Search filters"] {
        visibility: visible !important;
        position: fixed !important;
        top: 12px !important;
        right: 16px !important;
        width: 240px !important;
      }

      #react-root [data-testid="sidebarColumn"] form[role="search"] > div {
        background-color: transparent !important;
      }

      #react-root [data-testid="sidebarColumn"] [id^="typeaheadDropdown"] {
        visibility: visible !important;
        width: 374px !important;
      }

      #react-root [data-testid="sidebarColumn"] [aria-label="Search filters"] ~ div {
        display: none !important;
      }
    }

    @media (min-width:1280px) {
      #__next .xl\\:max-w-3xl {
        max-width: 48rem !important;
      }
    }

    .panel.give_me .nav_view {
      top: 164px !important;
    }
  `;

  // Room for the Mac title-bar buttons, and the drag strip's place and size.
  const topPaddingCSS = `
    ytd-masthead #container.ytd-masthead {
      padding-top: 12px !important;
    }

    ytd-masthead #background.ytd-masthead {
      height: 68px !important;
    }

    #layout > ytmusic-nav-bar {
      padding-top: 20px !important;
    }

    #__next [class^="PageWithSidebarLayout_leftSidebar"],
    #__next [class^="PageWithSidebarLayout_mainSection"] > header {
      padding-top: 12px !important;
    }

    #__next .w-\\[260px\\].bg-gray-900 nav,
    #__next [class^="ChatPageSidebar_menu"] {
      padding-top: 16px !important;
    }

    #__next [class^="ChatHeader_"] {
      padding-top: 20px !important;
    }

    #__next nav > .flex-col.pt-2 {
      padding-top: 0 !important;
    }

    #__next [class^="ChatPageSidebar_sidebarHeader"] {
      padding-left: 84px !important;
      padding-top: 10px !important;
    }

    #__next [class^="ToolbarButton_"] {
      margin-left: 60px !important;
      margin-right: -10px !important;
    }

    #__next nav a[href*="help."],
    #__next .absolute.bottom-0.right-0.flex.gap-2,
    #__next .px-3.pt-2.pb-3.text-center.text-xs {
      display: none !important;
    }

    #__next [class^="AnnouncementWrapper_"] {
      padding-top: 16px !important;
    }

    .geist-page nav,
    #header-area,
    .cb-layout-basic--navbar {
      padding-top: 10px !important;
    }

    .geist-page [data-geist-menu-button] {
      margin-top: 24px !important;
    }

    .lark .sidebar-header,
    .lark .catalogue-container {
      padding-top: 15px !important;
    }

    .lark aside {
      top: 15px !important;
    }

    #tabs-sidebar--tabpanel-0 {
      padding-top: 15px !important;
    }

    #tabs-sidebar--tabpanel-1 {
      padding-top: 30px !important;
    }

    #tabs-sidebar--tabpanel-2 h2 {
      padding-top: 20px !important;
      height: 70px !important;
    }

    .container-with-note #home,
    .container-with-note #switcher,
    #page .main_header,
    .ms-Button[title="Home"],
    #__next nav [class^="ChatPageSidebar_logo"] {
      padding-top: 20px !important;
    }

    .columns .column #header,
    #app > .layout > header {
      padding-top: 30px !important;
    }

    .main > div > div.panel.give_me > div.header {
      top: 30px !important;
    }

    #app .layout-aside {
      padding-top: 30px !important;
    }

    .wrap.h1body-exist.max-container > div.menu-tocs > div.menu-btn {
      top: 28px !important;
    }

    #nimb-top-dom {
      position: fixed;
      background: transparent;
      top: 0;
      width: 100%;
      height: 20px;
      cursor: grab;
      -webkit-app-region: drag;
      user-select: none;
      -webkit-user-select: none;
      z-index: 99999;
    }

    #nimb-top-dom:active {
      cursor: grabbing;
      cursor: -webkit-grabbing;
    }

    @media (max-width:767px) {
      #__next .sticky.top-0 {
        padding-top: 20px !important;
      }

      #__next .sticky.top-0 + div > .h-14 {
        height: 0 !important;
      }
    }
  `;

  const contentStyle = document.createElement('style');
  contentStyle.innerHTML = contentCSS;
  document.head.appendChild(contentStyle);

  // The platform the web view reports, not the configured user agent.
  const isMac = navigator.platform.toUpperCase().indexOf('MAC') >= 0;
  if (window.nimbConfig?.hide_title_bar && isMac) {
    const topPaddingStyle = document.createElement('style');
    topPaddingStyle.innerHTML = topPaddingCSS;
    document.head.appendChild(topPaddingStyle);
  }
});
